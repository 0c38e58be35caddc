# The Debian archive this machine's apt is configured with (sourced).
#   debian_archive SUITE   prints the URI apt uses for SUITE, without a
#                          trailing slash; fails when apt has none for it.
# Read through apt itself (what `apt-get update` would fetch, which needs no
# package lists yet), so deb822 and one-line sources and local mirrors all
# count, and the project names no archive of its own.
debian_archive() {
    local uri
    uri=$(apt-get -o Debug::NoLocking=1 update --print-uris 2>/dev/null |
        sed -n "s|^'\(.*\)/dists/$1/InRelease'.*|\1|p" | head -n 1)
    [ -n "$uri" ] || {
        echo "debian_archive: apt has no source for $1; add one to /etc/apt" >&2
        return 1
    }
    echo "$uri"
}
