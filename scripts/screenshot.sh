#!/bin/bash
# Takes the README's picture of the player window under a private X server:
#   scripts/screenshot.sh [build-dir] [out.png]
# Needs a built player (./test.sh or ./run.sh builds one) and ImageMagick's import.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/window.png}
command -v import >/dev/null && command -v xdotool >/dev/null || {
    echo "screenshot.sh: needs ImageMagick and xdotool (apt-get install imagemagick xdotool)" >&2
    exit 1
}
exec "$root/tests/session.sh" bash -c '
    set -eu
    "$1" &
    player=$!
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^wxVelmora$" 2>/dev/null | head -n1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    sleep 1
    import -window "$id" "$2"
    kill "$player"
' screenshot "$build/wxVelmora" "$out"
