#!/bin/bash
# Runs a command inside a headless Weston compositor with Xwayland, as in a
# Wayland desktop session: WAYLAND_DISPLAY and DISPLAY set, GDK_BACKEND unset.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/wxvelmora-wayland.XXXXXX")
wpid=""
cleanup() {
    [ -n "$wpid" ] && kill "$wpid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkdir -m 700 "$dir/run"
export XDG_RUNTIME_DIR="$dir/run"
weston --backend=headless-backend.so --xwayland --socket=wayland-velmora --idle-time=0 \
    --log="$dir/weston.log" &
wpid=$!
display=""
for _ in $(seq 200); do
    display=$(grep -o "xserver listening on display :[0-9]*" "$dir/weston.log" 2>/dev/null |
        grep -o "[0-9]*$")
    [ -S "$dir/run/wayland-velmora" ] && [ -n "$display" ] && break
    sleep 0.05
done
if [ -z "$display" ]; then
    echo "wayland-session.sh: Weston with Xwayland did not start" >&2
    cat "$dir/weston.log" >&2
    exit 1
fi
export WAYLAND_DISPLAY=wayland-velmora DISPLAY=":$display"
unset GDK_BACKEND
"$@"
