#!/bin/bash
# Builds the toolkit's Windows port (static, Unicode, release; base, core and
# media) with MinGW-w64 from Debian's own wxwidgets3.2 source package, once
# per machine, into a cache folder outside the clone. A later call reuses it
# while the source version and the options below match; prints the folder.
#   windows/build-toolkit.sh            (needs the Windows build packages)
# The source comes from the archive the machine's apt is configured with,
# through a private apt state (its own sources file and lists folder), so the
# machine's own apt sources stay as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/debian-archive.sh"
# The archive the machine's own apt uses, unless one is given.
mirror=${DEBIAN_MIRROR:-$(debian_archive bookworm)}
cache=${WXVELMORA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wxvelmora}

# The toolkit's asserts stay in (its default debug level, as in Debian's own
# build of it): the tests fail on them, and the program is built as on Linux.
options=(--host=x86_64-w64-mingw32 --build=x86_64-linux-gnu --with-msw --disable-shared
    --enable-unicode --without-subdirs --disable-tests --enable-mediactrl
    --with-zlib=sys --with-regex=builtin --without-libpng --without-libjpeg --without-libtiff
    --without-expat --without-liblzma --without-libcurl --without-opengl --disable-webview
    --disable-stc --disable-richtext --disable-propgrid --disable-ribbon --disable-aui
    --disable-xrc --disable-html --disable-sockets --disable-sound --disable-svg
    --disable-webrequest)

# The version Debian has now, read through the private apt state.
state=$cache/apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
source_line="deb-src $mirror bookworm main"
[ "$(cat "$state/sources.list" 2>/dev/null)" = "$source_line" ] ||
    echo "$source_line" >"$state/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$state/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache" -o APT::Sandbox::User=root -qq)
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
if ! ls "$state/lists/"*Sources* >/dev/null 2>&1; then
    apt-get "${apt_private[@]}" update >&2
fi
version=$(apt-get "${apt_private[@]}" source --print-uris wxwidgets3.2 |
    sed -n "s/.*wxwidgets3.2_\([^ ]*\)\.dsc.*/\1/p")
[ -n "$version" ] || { echo "build-toolkit: no wxwidgets3.2 source found" >&2; exit 1; }
key=$(printf '%s\n' "$version" "$compiler" "${options[@]}" | sha256sum | cut -c1-12)
prefix=$cache/wx-msw-$version-$key
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/wx-msw.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
echo "build-toolkit: wxwidgets3.2 $version for MinGW-w64 (gcc $compiler) into $prefix" >&2
(cd "$work" && apt-get "${apt_private[@]}" source wxwidgets3.2 >&2)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'wxwidgets3.2-*')
mkdir "$work/build"
rm -rf "$prefix"
(cd "$work/build" && "$source_dir/configure" "${options[@]}" --prefix="$prefix" \
    >"$work/configure.log" 2>&1) || { tail -30 "$work/configure.log" >&2; exit 1; }
make -C "$work/build" -j"$(nproc)" >"$work/make.log" 2>&1 ||
    { tail -40 "$work/make.log" >&2; exit 1; }
make -C "$work/build" install >"$work/install.log" 2>&1 ||
    { tail -20 "$work/install.log" >&2; exit 1; }
cp "$source_dir/docs/licence.txt" "$prefix/wxWidgets-licence.txt"
touch "$prefix/.complete"
echo "build-toolkit: built in $(($(date +%s) - started)) s" >&2
echo "$prefix"
