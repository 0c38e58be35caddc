#!/bin/bash
# Runs a command inside a private desktop session of its own: an X server
# (Xvfb) and a sound server (PulseAudio on Debian 12, PipeWire on later
# releases) whose only sink is a null sink named "tap" (tests record its
# monitor), with HOME and XDG_RUNTIME_DIR in a temporary folder
# that is removed afterwards. Asked for in the environment, it adds:
#   WXVELMORA_SESSION_WM=xfwm4     a real window manager, as on an Xfce desktop
#   WXVELMORA_SESSION_WAYLAND=1    a Wayland desktop without X: a headless sway
#                                  (WAYLAND_DISPLAY, SWAYSOCK for swaymsg) with
#                                  the kit's keyboard and pointer
#                                  (WXVELMORA_KEYBOARD, see wayland/input.cpp);
#                                  no X server, no DISPLAY
#   WXVELMORA_SESSION_WAYLAND=xwayland  the same with sway's Xwayland, as most
#                                  Wayland desktops have (DISPLAY is Xwayland's)
#   WXVELMORA_SESSION_WAYLAND=mutter  GNOME's desktop: its compositor, mutter,
#                                  natively on Wayland without X, which draws
#                                  no title bars (GTK draws its own), with the
#                                  session bus and the accessibility bus;
#                                  nested in an X server that only the kit
#                                  sees (WXVELMORA_MUTTER_X), or where mutter
#                                  runs headless only, cast into it
#                                  (mutter_screen.cpp): mutter's screen is
#                                  its pixels, and input given there is a
#                                  person's (screen_windows_mutter.h). At
#                                  WXVELMORA_SESSION_SCALE (1 or 2).
#   WXVELMORA_SESSION_A11Y=1       the accessibility bus, as a screen reader
#                                  reads programs through it
#   WXVELMORA_SESSION_WINE=1       for Windows programs under Wine, which
#                                  cannot start parec: parec's recording of
#                                  the tap served on a loopback TCP port
#                                  (WXVELMORA_TAP_PORT), through socat
# A TERM or INT reaches the command; the command fails if the X server died
# under it, or if it is a GoogleTest program that has not ended 60 s after
# its last test (its threads' stacks are shown).
set -u

# Listing the tests needs no display.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/wxvelmora-session.XXXXXX")
services=()
child=""
# The processes that outlived the session's services: what the session bus
# started for its clients (Xfwm4's settings daemon, for one) and what the
# command left behind. All of them have the session's runtime folder.
leftovers() {
    local file pid
    for file in $(grep -lzxF "XDG_RUNTIME_DIR=$dir/run" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${file#/proc/}
        pid=${pid%/environ}
        [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] || echo "$pid"
    done
}
# True once PID has ended (a child not yet waited for is a zombie).
ended() {
    local state
    state=$(grep '^State:' "/proc/$1/status" 2>/dev/null)
    [ -z "$state" ] || [[ $state == *Z* ]]
}
cleanup() {
    [ -n "$child" ] && kill "$child" 2>/dev/null
    # The services end in the reverse order of their start, clients before
    # the servers they use, as a desktop session ends. Ended together with
    # its X server and its session bus, Xfwm4 4.20 at times did not end on
    # TERM, and the session waited for it until the caller's time limit
    # (4 of 144 sessions on Debian 13; in this order, 0 of 144). One that
    # does not end within 5 s is killed; so is whatever outlived them.
    local i pid _ gone left
    for ((i = ${#services[@]} - 1; i >= 0; i--)); do
        pid=${services[i]}
        kill "$pid" 2>/dev/null
        gone=""
        for _ in $(seq 100); do
            ended "$pid" && gone=1 && break
            sleep 0.05
        done
        if [ -z "$gone" ]; then
            echo "session.sh: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)did not end on TERM within 5 s" >&2
            kill -KILL "$pid" 2>/dev/null
        fi
    done
    left=$(leftovers)
    if [ -n "$left" ]; then
        # shellcheck disable=SC2086
        kill $left 2>/dev/null
        for _ in $(seq 40); do
            [ -z "$(leftovers)" ] && break
            sleep 0.05
        done
        # shellcheck disable=SC2046
        kill -KILL $(leftovers) 2>/dev/null
    fi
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

wayland=${WXVELMORA_SESSION_WAYLAND:-}
scale=${WXVELMORA_SESSION_SCALE:-1}
screen=1280x1024
# mutter's one monitor fills its X server. On a headless mutter's (testing's
# 50) monitor of 1024 x 768, GTK's file chooser filled the whole screen; it
# gets the X sessions' size.
if [ "$wayland" = mutter ]; then
    if mutter --help 2>&1 | grep -q -- --nested; then
        mutter_mode=nested
        screen=$((1024 * scale))x$((768 * scale))
    else
        mutter_mode=headless
        screen=$((1280 * scale))x$((1024 * scale))
    fi
fi
xpid=""
if [ -z "$wayland" ] || [ "$wayland" = mutter ]; then
    # -noreset: an X server that resets when its last client leaves drops a
    # client connecting at that moment (the window manager starting while the
    # session polls for it: "cannot open display").
    # Above the first 33 numbers, which sway's Xwayland takes its display
    # from: two suites run at once on one machine had every one of them
    # taken by their X servers. A number another session takes first ends
    # this server at once, and the next is tried.
    for number in $(seq 100 999); do
        [ -e "/tmp/.X$number-lock" ] && continue
        : >"$dir/display"
        Xvfb ":$number" -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset \
            3>"$dir/display" 2>"$dir/xvfb.log" &
        xpid=$!
        xvfb_settled() { test -s "$dir/display" || ! kill -0 "$xpid"; }
        wait_for Xvfb "$dir/xvfb.log" xvfb_settled
        test -s "$dir/display" && break
        wait "$xpid"
        xpid=""
    done
    [ -n "$xpid" ] || { echo "session.sh: no X display number is free" >&2 && exit 1; }
    services+=("$xpid")
    export DISPLAY=":$(head -n1 "$dir/display")"
fi
[ -n "$wayland" ] && [ "$wayland" != mutter ] && unset DISPLAY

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
# GNOME's desktop has both buses.
[ "$wayland" = mutter ] && export WXVELMORA_SESSION_A11Y=1
if [ "${WXVELMORA_SESSION_WM:-}" = xfwm4 ] || [ "${WXVELMORA_SESSION_A11Y:-}" = 1 ]; then
    # The services it starts inherit its output: the log's, so that none of
    # them holds the command's output open after the session.
    dbus-daemon --session --nofork --print-address=3 3>"$dir/bus" >>"$dir/bus.log" 2>&1 &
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

if [ "$wayland" = mutter ]; then
    # Its settings from their defaults, in memory; the accessibility bus is
    # found through the session bus. A home of its own: Mesa keeps the
    # compositor's shader cache there (Debian 13), and tests compare the
    # session's home before and after the player runs.
    mkdir -m 700 "$dir/compositor-home"
    if [ "$mutter_mode" = nested ]; then
        # Debian 12's and 13's mutter (43, 48): nested, one window of the X
        # server.
        HOME="$dir/compositor-home" GSETTINGS_BACKEND=memory MUTTER_DEBUG_DUMMY_MODE_SPECS="$screen" \
            MUTTER_DEBUG_DUMMY_MONITOR_SCALES="$scale" \
            mutter --wayland --nested --no-x11 --wayland-display=wayland-mutter \
            >"$dir/mutter.log" 2>&1 &
        services+=($!)
        mutter_ready() {
            [ -S "$XDG_RUNTIME_DIR/wayland-mutter" ] &&
                xwininfo -root -tree | grep -q '"mutter"'
        }
        wait_for mutter "$dir/mutter.log" mutter_ready
    else
        # Later ones run headless only, on a monitor of their own: it is cast
        # into the X server, and that window's input handed on to mutter
        # (mutter_screen.cpp), through mutter's screen-cast interface, over
        # the session's PipeWire, and its remote-desktop one.
        if [ "$SOUND_SERVER" != pipewire ]; then
            echo "session.sh: a headless mutter is cast through PipeWire, which this session has not" >&2
            exit 1
        fi
        HOME="$dir/compositor-home" GSETTINGS_BACKEND=memory \
            mutter --wayland --headless --no-x11 --wayland-display=wayland-mutter \
            --virtual-monitor "$screen" >"$dir/mutter.log" 2>&1 &
        services+=($!)
        mutter_ready() {
            [ -S "$XDG_RUNTIME_DIR/wayland-mutter" ] &&
                gdbus introspect --session --dest org.gnome.Mutter.ScreenCast \
                    --object-path /org/gnome/Mutter/ScreenCast | grep -q CreateSession
        }
        wait_for mutter "$dir/mutter.log" mutter_ready
        if [ "$scale" != 1 ]; then
            HOME="$dir/compositor-home" gdctl set --logical-monitor --primary \
                --monitor "$(gdctl show | sed -n 's/.*Monitor \([^ ]*\) .*/\1/p' | head -n1)" \
                --scale "$scale" >>"$dir/mutter.log" 2>&1 || {
                echo "session.sh: mutter's monitor did not take the scale $scale" >&2
                cat "$dir/mutter.log" >&2
                exit 1
            }
        fi
        "${WXVELMORA_MUTTER_SCREEN:-$(dirname "$0")/../build/testkit/mutter_screen}" \
            >"$dir/mutter-screen.log" 2>&1 &
        services+=($!)
        wait_for "mutter's screen in the X server" "$dir/mutter-screen.log" \
            grep -q ready "$dir/mutter-screen.log"
    fi
    export WXVELMORA_MUTTER_X=$DISPLAY WXVELMORA_MUTTER_SCALE=$scale WAYLAND_DISPLAY=wayland-mutter
    unset DISPLAY GDK_BACKEND
elif [ -n "$wayland" ]; then
    # sway refuses to run as root: it runs as nobody, in a runtime folder of
    # its own, with its headless backend (an output, no input devices) drawn
    # by pixman. Clients of the session reach it by the socket's path.
    chmod 711 "$dir"
    compositor="$dir/compositor"
    mkdir -m 700 "$compositor"
    xwayland=disable
    [ "$wayland" = xwayland ] && xwayland=enable
    printf 'output HEADLESS-1 resolution 1280x1024 position 0 0\nxwayland %s\n' "$xwayland" \
        >"$compositor/config"
    chown -R nobody:nogroup "$compositor"
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$PATH" \
        HOME="$compositor" XDG_RUNTIME_DIR="$compositor" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
        sway --config "$compositor/config" >"$dir/sway.log" 2>&1 &
    services+=($!)
    sway_ready() {
        SWAYSOCK=$(ls "$compositor"/sway-ipc.*.sock) && [ -S "$compositor/wayland-1" ] &&
            SWAYSOCK=$SWAYSOCK swaymsg -t get_outputs | grep -q HEADLESS-1
    }
    wait_for sway "$dir/sway.log" sway_ready
    SWAYSOCK=$(ls "$compositor"/sway-ipc.*.sock)
    export SWAYSOCK WAYLAND_DISPLAY="$compositor/wayland-1"
    # A seat with a keyboard and a pointer from the start, as a desktop has.
    export WXVELMORA_KEYBOARD="$dir/keyboard"
    mkfifo -m 600 "$WXVELMORA_KEYBOARD"
    "${WXVELMORA_WAYLAND_INPUT:-$(dirname "$0")/../build/testkit/wayland_input}" \
        "$WXVELMORA_KEYBOARD" >"$dir/input.log" 2>&1 &
    services+=($!)
    wait_for "the kit's input devices" "$dir/input.log" grep -q ready "$dir/input.log"
    if [ "$wayland" = xwayland ]; then
        # sway tells its children which display its Xwayland has; that
        # Xwayland admits sway's user alone until told otherwise.
        swaymsg exec 'echo "$DISPLAY" >"$XDG_RUNTIME_DIR/display"' >/dev/null
        xwayland_ready() {
            local number
            number=$(head -n1 "$compositor/display") && [ -n "$number" ] &&
                setpriv --reuid=nobody --regid=nogroup --clear-groups env DISPLAY="$number" \
                    xhost +si:localuser:root &&
                echo "$number" >"$dir/xwayland"
        }
        wait_for "sway's Xwayland" "$dir/sway.log" xwayland_ready
        DISPLAY=$(head -n1 "$dir/xwayland")
        export DISPLAY
    fi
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
# Once GoogleTest's last test has ended (it made the file above and removed
# it), a test program has 60 s to end. One that hangs in its exit is shown,
# each thread's stack, and fails, rather than running into the caller's
# time limit without a word. Only a program run directly: a script may run
# several, each making and removing the file.
watch_exit() {
    local made="" _ program
    program=$(command -v "$1") && [ "$(head -c 4 "$program")" = $'\x7fELF' ] || return 0
    while kill -0 "$child" 2>/dev/null; do
        if [ -e "$TEST_PREMATURE_EXIT_FILE" ]; then
            made=1
        elif [ -n "$made" ]; then
            for _ in $(seq 1200); do
                kill -0 "$child" 2>/dev/null || return 0
                sleep 0.05
            done
            echo "session.sh: the test process did not end within 60 s of its last test" >&2
            show_stacks "$child" >&2
            touch "$dir/hung"
            kill -KILL "$child" 2>/dev/null
            return 0
        fi
        sleep 0.1
    done
}
# Each thread of PID and of its children: where the kernel has it waiting,
# and GDB's backtrace where GDB is installed and may attach.
show_stacks() {
    local pid task
    for pid in $1 $(pgrep -P "$1"); do
        echo "--- process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
        for task in /proc/"$pid"/task/*; do
            echo "thread ${task##*/} $(cat "$task/comm" 2>/dev/null): $(cat "$task/wchan" 2>/dev/null)"
        done
        if command -v gdb >/dev/null; then
            timeout 60 gdb -nx -batch -p "$pid" -ex "thread apply all bt 30" 2>&1 | grep -E "^(Thread|#)"
        fi
    done
}
watch_exit "$1" &
watcher=$!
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
wait "$watcher" 2>/dev/null
[ -e "$dir/hung" ] && status=1
if [ -e "$TEST_PREMATURE_EXIT_FILE" ]; then
    echo "session.sh: the test process ended before its tests did (status $status)" >&2
    [ "$status" -eq 0 ] && status=1
fi
if [ -n "$xpid" ] && ! kill -0 "$xpid" 2>/dev/null; then
    echo "session.sh: the X server died during the run" >&2
    tail -n 20 "$dir/xvfb.log" >&2
    [ "$status" -eq 0 ] && status=1
fi
exit "$status"
