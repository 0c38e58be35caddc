#!/bin/bash
# Installs the build with `cmake --install` and checks the layout and the
# launcher files with their validators; then builds the Debian package,
# checks its version and dependencies, unpacks it into a throwaway root and
# starts the unpacked program: one "wxVelmora" window must appear and close.
# Usage: package-check.sh BUILD-DIR TEST-BINARY   (inside tests/session.sh)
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
    share/icons/hicolor/scalable/apps/$id.svg; do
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

dpkg -x "$deb" "$work/root"
[ -f "$work/root/usr/share/applications/$id.desktop" ] || fail "the package has no launcher entry"
WXVELMORA_INSTALLED_EXE="$work/root/usr/bin/wxVelmora" "$tests" \
    --gtest_filter='Arguments/ExecutableTest.*/None' | tee "$work/started.log"
grep -q "PASSED.* 1 test" "$work/started.log" || fail "the start check did not run"
