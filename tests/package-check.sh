#!/bin/bash
# Installs the build with `cmake --install` and checks the layout and the
# launcher files with their validators; then builds the Debian package,
# checks its version and dependencies, runs lintian on it, checks the
# program's hardening and the manual page, unpacks it into a throwaway root
# and starts the unpacked program: one "wxVelmora" window must appear and close.
# Usage: package-check.sh BUILD-DIR TEST-BINARY   (inside testkit/session.sh)
set -euo pipefail
build=$1 tests=$2
root=$(cd "$(dirname "$0")/.." && pwd)
id=org.wxvelmora.wxVelmora
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package-check: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/wxVelmora share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/man/man1/wxVelmora.1.gz \
    share/doc/wxvelmora/copyright share/doc/wxvelmora/changelog.gz; do
    [ -f "$work/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$work/prefix/bin/wxVelmora" ] || fail "the installed program is not executable"
desktop-file-validate "$work/prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$work/prefix/share/metainfo/$id.metainfo.xml"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Version)" = 0.1.1.2 ] || fail "version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
# Computed from the program's libraries, plus every GStreamer plugin package
# that ./run.sh installs for playback.
source "$root/scripts/packages.sh"
for package in libwxgtk-media3.2-1 libgstreamer1.0-0 libc6 "${PLAY_PACKAGES[@]}"; do
    grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done

# Debian's own checks: no error and no warning (informational tags included
# in the output), and the package carries no overrides.
lintian --fail-on error,warning --info -I "$deb" || fail "lintian finds faults in the package"
dpkg-deb -c "$deb" | grep -q lintian/overrides && fail "the package overrides lintian tags"

dpkg -x "$deb" "$work/root"
binary=$work/root/usr/bin/wxVelmora
# Hardened as Debian's packages are: position-independent, relocations
# read-only and bound at start (BIND_NOW), stack protector, and the C library
# calls the compiler could check in their fortified form.
readelf -h "$binary" | grep -q "Type:.*DYN" || fail "the program is not position-independent"
readelf -d "$binary" | grep -q "BIND_NOW" || fail "the program is not linked with -z now"
readelf -l "$binary" | grep -q "GNU_RELRO" || fail "the program has no read-only relocations"
symbols=$(readelf --dyn-syms -W "$binary")
grep -q "__stack_chk_fail" <<<"$symbols" || fail "the program has no stack protector"
plain=$(grep -oE " (memcpy|memmove|memset|strcpy|strcat|sprintf|snprintf|vsnprintf|printf|fprintf|read)@" \
    <<<"$symbols" || true)
if [ -n "$plain" ] && ! grep -q "_chk@" <<<"$symbols"; then
    fail "the program calls $plain unfortified"
fi
readelf -S "$binary" | grep -qE "\.comment|\.note " && fail "the program keeps sections Debian strips"
# The manual page renders and names the program.
man -l "$work/root/usr/share/man/man1/wxVelmora.1.gz" 2>&1 | grep -q "wxVelmora - small media player" ||
    fail "the manual page does not render"
[ -f "$work/root/usr/share/applications/$id.desktop" ] || fail "the package has no launcher entry"
WXVELMORA_INSTALLED_EXE="$work/root/usr/bin/wxVelmora" "$tests" \
    --gtest_filter='Arguments/ExecutableTest.*/None' | tee "$work/started.log"
grep -q "PASSED.* 1 test" "$work/started.log" || fail "the start check did not run"
