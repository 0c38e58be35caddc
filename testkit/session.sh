#!/bin/bash
# Runs a command inside a private desktop session of its own: an X server
# (Xvfb) and a sound server (PulseAudio on Debian 12, PipeWire on later
# releases) whose only sink is a null sink named "tap" (tests record its
# monitor), with HOME and XDG_RUNTIME_DIR in a temporary folder
# that is removed afterwards. Asked for in the environment, it adds:
#   WXVELMORA_SESSION_WM=xfwm4     a real window manager, as on an Xfce desktop
#   WXVELMORA_SESSION_WAYLAND=1    a headless Weston with Xwayland, as in a
#                                  Wayland desktop (DISPLAY is Xwayland's then)
#   WXVELMORA_SESSION_A11Y=1       the accessibility bus, as a screen reader
#                                  reads programs through it
#   WXVELMORA_SESSION_WINE=1       for Windows programs under Wine, which
#                                  cannot start parec: parec's recording of
#                                  the tap served on a loopback TCP port
#                                  (WXVELMORA_TAP_PORT), through socat
# A TERM or INT reaches the command; the command fails if the X server died
# under it.
set -u

# Listing the tests needs no display.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/wxvelmora-session.XXXXXX")
services=()
child=""
cleanup() {
    [ -n "$child" ] && kill "$child" 2>/dev/null
    for pid in "${services[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
forward() {
    [ -n "$child" ] && kill -s "$1" "$child" 2>/dev/null
}
trap 'forward TERM' TERM
trap 'forward INT' INT

# wait_for WHAT LOG COMMAND...: waits up to 10 s for COMMAND to succeed;
# otherwise says WHAT did not start, shows LOG and ends the session.
wait_for() {
    local what=$1 log=$2
    shift 2
    for _ in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "session.sh: $what did not start" >&2
    cat "$log" >&2
    exit 1
}

# -noreset: an X server that resets when its last client leaves drops a
# client connecting at that moment (the window manager starting while the
# session polls for it: "cannot open display").
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" \
    2>"$dir/xvfb.log" &
xpid=$!
services+=("$xpid")
wait_for Xvfb "$dir/xvfb.log" test -s "$dir/display"
export DISPLAY=":$(head -n1 "$dir/display")"

mkdir -m 700 "$dir/home" "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
# The sound server is the one the release's desktops run (SOUND_SERVER).
source "$(dirname "$0")/../scripts/packages.sh"
if [ "$SOUND_SERVER" = pulseaudio ]; then
    export PULSE_SERVER="unix:$dir/pulse.sock"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$dir/pulse.log" \
        -L "module-null-sink sink_name=tap" \
        -L "module-native-protocol-unix socket=$dir/pulse.sock auth-anonymous=1" &
    services+=($!)
    wait_for PulseAudio "$dir/pulse.log" pactl info
else
    # PipeWire, with WirePlumber to link streams to sinks and pipewire-pulse
    # serving PulseAudio's protocol: "tap" is made through that protocol as
    # with PulseAudio, and PipeWire's dummy driver clocks it in real time.
    # The user's own sound stays untouched: the daemons' sockets are in the
    # session's runtime folder, they see no D-Bus, and WirePlumber opens no
    # device.
    unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_RUNTIME_PATH
    mkdir -p "$HOME/.config/wireplumber/wireplumber.conf.d"
    cat >"$HOME/.config/wireplumber/wireplumber.conf.d/no-devices.conf" <<EOF
wireplumber.profiles = {
  main = {
    monitor.alsa = disabled
    monitor.alsa-midi = disabled
    monitor.bluez = disabled
    monitor.bluez-midi = disabled
    monitor.libcamera = disabled
    monitor.v4l2 = disabled
  }
}
EOF
    # WirePlumber and pipewire-pulse give up when PipeWire is not there yet.
    DBUS_SESSION_BUS_ADDRESS=disabled: pipewire >>"$dir/pipewire.log" 2>&1 &
    services+=($!)
    wait_for PipeWire "$dir/pipewire.log" test -S "$XDG_RUNTIME_DIR/pipewire-0"
    # WirePlumber keeps what it learns of each stream (default nodes, stream
    # volumes) as it runs: in a folder of the session's, outside the home
    # folder, whose tree some tests compare before and after the player runs.
    for daemon in wireplumber pipewire-pulse; do
        XDG_STATE_HOME="$dir/sound-state" DBUS_SESSION_BUS_ADDRESS=disabled: "$daemon" \
            >>"$dir/pipewire.log" 2>&1 &
        services+=($!)
    done
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
    wait_for "PipeWire's PulseAudio server" "$dir/pipewire.log" pactl info
    pactl load-module module-null-sink sink_name=tap >/dev/null
    # The default sink is WirePlumber's to keep: asked until it has taken it.
    tap_is_default() { pactl set-default-sink tap && [ "$(pactl get-default-sink)" = tap ]; }
    wait_for "PipeWire's sink \"tap\" (WirePlumber)" "$dir/pipewire.log" tap_is_default
fi

if [ "${WXVELMORA_SESSION_WINE:-}" = 1 ]; then
    # Each connection gets a parec of its own, as the kit's tap starts one.
    # A free port is found by trying: sessions run side by side.
    for port in $(shuf -i 20000-60000 -n 20); do
        socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr,fork EXEC:"parec --device=tap.monitor \
--format=s16le --rate=44100 --channels=1 --latency-msec=20 --raw" 2>"$dir/socat.log" &
        socat=$!
        listening() { ss -ltn "sport = :$port" | grep -q LISTEN; }
        for _ in $(seq 40); do
            listening && break
            kill -0 "$socat" 2>/dev/null || break
            sleep 0.05
        done
        if listening; then
            services+=("$socat")
            export WXVELMORA_TAP_PORT=$port
            break
        fi
        kill "$socat" 2>/dev/null
    done
    if [ -z "${WXVELMORA_TAP_PORT:-}" ]; then
        echo "session.sh: no TCP port for the tap" >&2
        cat "$dir/socat.log" >&2
        exit 1
    fi
fi

# Xfwm4 keeps its settings through a session bus; the accessibility bus is
# found through it.
if [ "${WXVELMORA_SESSION_WM:-}" = xfwm4 ] || [ "${WXVELMORA_SESSION_A11Y:-}" = 1 ]; then
    dbus-daemon --session --nofork --print-address=3 3>"$dir/bus" 2>"$dir/bus.log" &
    services+=($!)
    wait_for dbus-daemon "$dir/bus.log" test -s "$dir/bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")
    export DBUS_SESSION_BUS_ADDRESS
fi

if [ "${WXVELMORA_SESSION_WM:-}" = xfwm4 ]; then
    xfwm4 --compositor=off --sm-client-disable >"$dir/wm.log" 2>&1 &
    services+=($!)
    managed() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }
    wait_for xfwm4 "$dir/wm.log" managed
fi

if [ "${WXVELMORA_SESSION_WAYLAND:-}" = 1 ]; then
    weston --backend=headless-backend.so --xwayland --socket=wayland-velmora --idle-time=0 \
        --log="$dir/weston.log" &
    services+=($!)
    xwayland_display() {
        [ -S "$XDG_RUNTIME_DIR/wayland-velmora" ] &&
            grep -o "xserver listening on display :[0-9]*" "$dir/weston.log" |
            grep -o "[0-9]*$" >"$dir/xwayland"
    }
    wait_for "Weston with Xwayland" "$dir/weston.log" xwayland_display
    export WAYLAND_DISPLAY=wayland-velmora DISPLAY=":$(head -n1 "$dir/xwayland")"
    # A Wayland desktop leaves GTK's backend to GTK (a user may still set one).
    unset GDK_BACKEND
fi

if [ "${WXVELMORA_SESSION_A11Y:-}" = 1 ]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$dir/a11y.log" 2>&1 &
    services+=($!)
    a11y_bus() {
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress | grep -q unix:
    }
    wait_for "the accessibility bus" "$dir/a11y.log" a11y_bus
else
    # Without an accessibility bus GTK would wait for one.
    export NO_AT_BRIDGE=1
fi
# Settings GTK writes (the chooser remembers its view) stay in memory.
export GSETTINGS_BACKEND=memory

# GoogleTest removes this file when its run ends normally; a test process
# that ends early, even with status 0, leaves it behind.
export TEST_PREMATURE_EXIT_FILE="$dir/premature-exit"
"$@" &
child=$!
# A trapped signal ends `wait` early (status above 128): wait again while the
# command runs; once it has ended, `wait` gives its own status.
while :; do
    wait "$child"
    status=$?
    [ "$status" -le 128 ] && break
    if ! kill -0 "$child" 2>/dev/null; then
        wait "$child"
        status=$?
        break
    fi
done
child=""
if [ -e "$TEST_PREMATURE_EXIT_FILE" ]; then
    echo "session.sh: the test process ended before its tests did (status $status)" >&2
    [ "$status" -eq 0 ] && status=1
fi
if ! kill -0 "$xpid" 2>/dev/null; then
    echo "session.sh: the X server died during the run" >&2
    tail -n 20 "$dir/xvfb.log" >&2
    [ "$status" -eq 0 ] && status=1
fi
exit "$status"
