#!/bin/bash
# Runs a command inside its own X server (Xvfb) and its own PulseAudio, whose
# only sink is a null sink named "tap" that tests record from its monitor.
# Everything lives in a temporary folder that is removed afterwards.
set -u

# Listing the tests needs no display.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/wxvelmora-session.XXXXXX")
xpid=""
ppid=""
bpid=""
wpid=""
cleanup() {
    [ -n "$wpid" ] && kill "$wpid" 2>/dev/null
    [ -n "$bpid" ] && kill "$bpid" 2>/dev/null
    [ -n "$ppid" ] && kill "$ppid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xpid=$!
for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    sleep 0.05
done
if [ ! -s "$dir/display" ]; then
    echo "session.sh: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"

mkdir -m 700 "$dir/home" "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
export PULSE_SERVER="unix:$dir/pulse.sock"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$dir/pulse.log" \
    -L "module-null-sink sink_name=tap" \
    -L "module-native-protocol-unix socket=$dir/pulse.sock auth-anonymous=1" &
ppid=$!
for _ in $(seq 200); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
    echo "session.sh: PulseAudio did not start" >&2
    cat "$dir/pulse.log" >&2
    exit 1
fi

# A real window manager when asked for (WXVELMORA_SESSION_WM=xfwm4), as on an
# Xfce desktop; it keeps its settings through a private session bus.
if [ "${WXVELMORA_SESSION_WM:-}" = xfwm4 ]; then
    dbus-daemon --session --nofork --print-address=3 3>"$dir/bus" 2>"$dir/bus.log" &
    bpid=$!
    for _ in $(seq 200); do
        [ -s "$dir/bus" ] && break
        sleep 0.05
    done
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")
    export DBUS_SESSION_BUS_ADDRESS
    xfwm4 --compositor=off --sm-client-disable >"$dir/wm.log" 2>&1 &
    wpid=$!
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.05
    done
    if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        echo "session.sh: xfwm4 did not start" >&2
        cat "$dir/wm.log" >&2
        exit 1
    fi
fi

# No accessibility bus in a private session: GTK would wait for it.
export NO_AT_BRIDGE=1
# Settings GTK writes (the chooser remembers its view) stay in memory.
export GSETTINGS_BACKEND=memory

# GoogleTest removes this file when its run ends normally; a test process
# that ends early, even with status 0, leaves it behind.
export TEST_PREMATURE_EXIT_FILE="$dir/premature-exit"
"$@"
status=$?
if [ -e "$TEST_PREMATURE_EXIT_FILE" ]; then
    echo "session.sh: the test process ended before its tests did (status $status)" >&2
    [ "$status" -eq 0 ] && status=1
fi
exit "$status"
