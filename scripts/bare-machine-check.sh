#!/bin/bash
# Runs the project's two commands on a bare Debian, as a new user would: makes
# a minimal Debian root of the release asked for with debootstrap in a
# temporary folder, clones the project's committed state into it and, inside
# it as root, runs ./run.sh (it installs what it needs, builds, and the
# player's window must appear on an X server this script provides; the
# window is then closed) and then ./test.sh. Mounts and folder are removed
# whatever happens; the exit status is that of the step that failed.
#   scripts/bare-machine-check.sh [12|13|testing] [TEST PARTS]
#       (as root; needs debootstrap and Xvfb, which it installs when missing)
# Debian 12 is the default; testing is the next release. TEST PARTS are the
# halves of ./test.sh to run there (WXVELMORA_TEST_PARTS: "linux windows
# sanitizers", the default);
# WXVELMORA_TEST_EXCLUDE is handed on to it. With WXVELMORA_BARE_NO_RECOMMENDS=1
# the root's apt installs no recommended package, as on machines set up so:
# what the commands need must then be named, not come as a recommendation.
# The toolkit's Windows port is shared with the machine (see below).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
release=${1:-12}
case $release in
12) codename=bookworm ;;
13) codename=trixie ;;
testing) codename=testing ;;
*)
    echo "bare-machine-check: Debian $release is not a release this project supports (12, 13, testing)" >&2
    exit 2
    ;;
esac
parts=${2:-linux windows sanitizers}
source "$root/scripts/debian-archive.sh"
# The bare root uses the archives this machine's apt is configured with.
mirror=${DEBIAN_MIRROR:-$(debian_archive_with "$codename")}
security=${DEBIAN_SECURITY_MIRROR:-$(debian_archive_with "$codename-security")}
[ "$(id -u)" -eq 0 ] || {
    echo "bare-machine-check: run as root (debootstrap and chroot need it)" >&2
    exit 1
}
source "$root/scripts/packages.sh"
# The test session that shows run.sh's window needs the test tools.
"$root/scripts/ensure-packages.sh" debootstrap x11-utils "${TEST_PACKAGES[@]}"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/wxvelmora-bare.XXXXXX")
bare=$work/root
cleanup() {
    # Whatever is still running inside the root keeps its mounts busy.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$bare" ] && kill -9 "$pid" 2>/dev/null
    done
    for mount in root/.cache/wxvelmora tmp/.X11-unix dev/pts dev/shm dev sys proc; do
        mountpoint -q "$bare/$mount" 2>/dev/null && umount -l "$bare/$mount"
    done
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

started=$(date +%s)
step() { echo "== bare-machine-check: $* ($(($(date +%s) - started)) s)"; }

step "Debian $release: debootstrap --variant=minbase $codename"
debootstrap --variant=minbase "$codename" "$bare" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log" >&2
    exit 1
}
# The same suites a Debian installation of that release has.
rm -f "$bare/etc/apt/sources.list"
cat >"$bare/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
cp /etc/resolv.conf "$bare/etc/resolv.conf"
# An archive that is a snapshot serves indexes whose Valid-Until date has
# passed (testing's and its security suite's are valid for a week only), and
# apt refuses those. The root's apt is then told to take them, and the check
# says so: packages installed from them may lack the newest fixes.
for archive in "$mirror $codename" "$mirror $codename-updates" "$security $codename-security"; do
    if expired=$(debian_index_expired $archive); then
        echo "bare-machine-check: NOTE: the archive's index of ${archive#* } was valid until" \
            "$expired only; apt in the bare root is told to accept it (Acquire::Check-Valid-Until)" >&2
        echo 'Acquire::Check-Valid-Until "false";' >"$bare/etc/apt/apt.conf.d/99index-out-of-date"
    fi
done
if [ "${WXVELMORA_BARE_NO_RECOMMENDS:-}" = 1 ]; then
    echo 'APT::Install-Recommends "false";' >"$bare/etc/apt/apt.conf.d/99no-recommends"
    echo "bare-machine-check: apt in the bare root installs no recommended package" >&2
fi
# Packages installed into the root must not start their services in it.
printf '#!/bin/sh\nexit 101\n' >"$bare/usr/sbin/policy-rc.d"
chmod +x "$bare/usr/sbin/policy-rc.d"
echo "packages in the bare root: $(chroot "$bare" dpkg-query -f '.\n' -W | wc -l)"

step "clone the committed project"
git clone -q --no-local "$root" "$bare/root/wxVelmora"

mount -t proc proc "$bare/proc"
mount -t sysfs sys "$bare/sys"
mount --bind /dev "$bare/dev"
mount -t devpts devpts "$bare/dev/pts"
mount -t tmpfs tmpfs "$bare/dev/shm"
# The X server is the host's (a test session's); the root sees its socket.
mkdir -p "$bare/tmp/.X11-unix" /tmp/.X11-unix
chmod 1777 "$bare/tmp"
mount --bind /tmp/.X11-unix "$bare/tmp/.X11-unix"

# The toolkit's Windows port this machine has built (./test.sh builds it
# once per machine, outside the clone) is the bare root's too: it is the
# same Debian source built with the same Debian compiler. Read-only, so
# that nothing in the root, nor the clean-up, can change it.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/wxvelmora
mkdir -p "$cache" "$bare/root/.cache/wxvelmora"
mount --bind "$cache" "$bare/root/.cache/wxvelmora"
mount -o remount,ro,bind "$bare/root/.cache/wxvelmora"

inside() {
    chroot "$bare" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
        LANG=C.UTF-8 "$@"
}

step "./run.sh"
export -f inside step
export bare work started
set +e
"$root/testkit/session.sh" bash -c '
    inside bash -c "cd /root/wxVelmora && DISPLAY=$DISPLAY ./run.sh" >"$work/run.log" 2>&1 &
    run=$!
    while kill -0 "$run" 2>/dev/null; do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"wxVelmora\""; then
            step "the player'"'"'s window appeared; closing it"
            pkill -TERM -f "^build-release/wxVelmora"
            wait "$run"
            exit 0
        fi
        sleep 1
    done
    wait "$run"
    status=$?
    tail -40 "$work/run.log" >&2
    echo "bare-machine-check: ./run.sh ended ($status) without showing the player'"'"'s window" >&2
    exit $((status == 0 ? 1 : status))
'
status=$?
set -e
[ "$status" -eq 0 ] || exit "$status"

step "./test.sh ($parts)"
set +e
inside bash -c "cd /root/wxVelmora && WXVELMORA_TEST_PARTS='$parts' \
    WXVELMORA_TEST_EXCLUDE='${WXVELMORA_TEST_EXCLUDE:-}' ./test.sh" 2>&1 | tee "$work/test.log" |
    grep -E "^(Installing|test\.sh:|[0-9]+% tests|The following|\s+[0-9]+ - )"
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
    tail -60 "$work/test.log" >&2
    # The whole log outlives the root: what a failed entry printed before
    # the last lines is in it.
    kept=${TMPDIR:-/var/tmp}/wxvelmora-bare-$release-test.log
    cp "$work/test.log" "$kept"
    echo "bare-machine-check: ./test.sh failed ($status); its whole output: $kept" >&2
    exit "$status"
fi
step "Debian $release passed"
