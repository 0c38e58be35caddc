#!/bin/bash
# Takes the README's pictures of the player window as a user sees it, under a
# real window manager (Xfwm4) in a private X server: the default theme, the
# dark theme and scale 2.
#   scripts/screenshot.sh [build-dir] [out-dir]
# Needs a built player (./test.sh or ./run.sh builds one), ImageMagick and xdotool.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs}
command -v import >/dev/null && command -v xdotool >/dev/null || {
    echo "screenshot.sh: needs ImageMagick and xdotool (apt-get install imagemagick xdotool)" >&2
    exit 1
}
shoot() { # picture name, then settings for the player's environment
    local picture=$1
    shift
    env "$@" WXVELMORA_SESSION_WM=xfwm4 "$root/testkit/session.sh" bash -c '
        set -eu
        "$1" &
        player=$!
        for _ in $(seq 100); do
            id=$(xdotool search --onlyvisible --name "^wxVelmora$" 2>/dev/null | head -n1)
            [ -n "$id" ] && break
            sleep 0.1
        done
        sleep 1 # the window is drawn
        import -frame -window "$id" "$2"
        kill "$player"
    ' screenshot "$build/wxVelmora" "$out/$picture"
}
shoot window.png
shoot window-dark.png GTK_THEME=Adwaita:dark
shoot window-scale2.png GDK_SCALE=2
