#!/bin/bash
# Installs the build with `cmake --install` and checks the layout and the
# launcher files with their validators; then builds the Debian package,
# checks its version and dependencies, runs lintian on it, checks the
# program's hardening and the manual page, unpacks it into a throwaway root
# and starts the unpacked program: one "wxVelmora" window must appear and close;
# then plays the formats people have through it, with GStreamer shown only
# the plugins installing the package brings.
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

# The package as a user installs it. GStreamer is shown only the plugin files
# of the packages the .deb names (Depends and Recommends) and of what those
# bring in turn as apt installs them, Recommends included; the formats
# people have are made with the release's ffmpeg and played through the
# installed program's window.
named=$(dpkg-deb -f "$deb" Depends Recommends | sed 's/^[A-Za-z]*: //' | tr ',|' '\n\n' |
    sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$' | sort -u)
grep -qx gstreamer1.0-plugins-bad <<<"$named" || fail "the package does not bring the bad plugins"
grep -qx gstreamer1.0-plugins-ugly <<<"$named" || fail "the package does not bring the ugly plugins"
# A folder of links to the plugin files of `packages` and all they bring.
plugin_set() {
    local folder=$1
    shift
    mkdir -p "$folder"
    apt-cache depends --recurse --no-suggests --no-conflicts --no-breaks --no-replaces \
        --no-enhances "$@" 2>/dev/null | grep -E '^[a-z0-9]' | sort -u |
        while read -r package; do
            [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] &&
                dpkg -L "$package" | grep -E '/gstreamer-1\.0/[^/]+\.so$' || true
        done | sort -u | while read -r plugin; do ln -sf "$plugin" "$folder/"; done
    echo "package-check: $(ls "$folder" | wc -l) GStreamer plugin files in $(basename "$folder")"
}
# shellcheck disable=SC2086
plugin_set "$work/plugins" $named
# shellcheck disable=SC2086
plugin_set "$work/plugins-without-ugly" $(grep -vx gstreamer1.0-plugins-ugly <<<"$named")
# Looked up by name: under pipefail, grep -q ending a pipe early fails it.
[ -e "$work/plugins/libgstasf.so" ] || fail "the package's plugin set has no ASF demuxer"
[ -e "$work/plugins-without-ugly/libgstasf.so" ] && fail "the set without ugly has it"

formats=$work/formats
mkdir -p "$formats"
picture=(-f lavfi -i testsrc=size=320x240:rate=25:duration=6)
tone=(-f lavfi -i "aevalsrc=0.8*sin(2*PI*440*t):s=44100:d=6")
make() { # file, then ffmpeg's output options
    local file=$1
    shift
    ffmpeg -loglevel error -nostdin -y "$@" "$formats/$file" || fail "ffmpeg could not make $file"
}
video() { # file, video codec options, audio codec options
    local file=$1 vcodec=$2
    shift 2
    # shellcheck disable=SC2086
    make "$file" "${picture[@]}" "${tone[@]}" -pix_fmt yuv420p $vcodec "$@"
}
video hevc.mp4 "-c:v libx265 -x265-params log-level=error" -c:a aac
video hevc.mkv "-c:v libx265 -x265-params log-level=error" -c:a aac
video av1.webm "-c:v libaom-av1 -cpu-used 8 -row-mt 1" -c:a libopus
video av1.mp4 "-c:v libaom-av1 -cpu-used 8 -row-mt 1" -c:a aac
video vp9.webm "-c:v libvpx-vp9 -deadline realtime" -c:a libopus
video ts.ts "-c:v libx264" -c:a aac
video ps.mpg "-c:v mpeg2video" -c:a mp2
video avi.avi "-c:v mpeg4" -c:a libmp3lame
video wmv.wmv "-c:v wmv2" -c:a wmav2
video flv.flv "-c:v libx264" -c:a aac
video mov.mov "-c:v libx264" -c:a aac
video ac3.mkv "-c:v libx264" -c:a ac3
video eac3.mkv "-c:v libx264" -c:a eac3
video dts.mkv "-c:v libx264" -c:a dca -strict -2
make alac.m4a "${tone[@]}" -c:a alac
make wv.wv "${tone[@]}" -c:a wavpack
make aiff.aiff "${tone[@]}"

WXVELMORA_INSTALLED_EXE="$binary" WXVELMORA_PACKAGE_PLUGINS="$work/plugins" \
    WXVELMORA_PLUGINS_WITHOUT_UGLY="$work/plugins-without-ugly" WXVELMORA_FORMATS_DIR="$formats" \
    "$tests" --gtest_filter='Formats/InstalledFormatTest.*:InstalledWithoutAPluginSet.*' |
    tee "$work/formats.log"
grep -q "PASSED.* 18 tests" "$work/formats.log" || fail "the installed package did not play every format"
