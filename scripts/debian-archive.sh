# The Debian archives this machine's apt is configured with (sourced).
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

#   debian_archive_with SUITE
#                          prints the URI of an archive that has SUITE: apt's
#                          own source for it, or else the archive apt takes
#                          this machine's release from (its security archive
#                          for a security suite), once it is seen to have
#                          SUITE; fails, naming SUITE, when neither has it.
debian_archive_with() {
    local suite=$1 own uri probe
    uri=$(debian_archive "$suite" 2>/dev/null) && {
        echo "$uri"
        return 0
    }
    own=$(. /etc/os-release && echo "$VERSION_CODENAME")
    [[ $suite == *-security ]] && own+=-security
    uri=$(debian_archive "$own") || return 1
    # Fetched with apt's own downloader, as apt would fetch it.
    probe=$(mktemp -d)
    chmod 755 "$probe"
    if ! /usr/lib/apt/apt-helper download-file "$uri/dists/$suite/InRelease" \
        "$probe/InRelease" >/dev/null 2>&1; then
        rm -rf "$probe"
        echo "debian_archive: the archive $uri has no suite $suite" >&2
        return 1
    fi
    rm -rf "$probe"
    echo "$uri"
}

#   debian_index_expired URI SUITE
#                          prints the Valid-Until date of SUITE's index at URI
#                          and succeeds when that date has passed; fails when
#                          the index is still valid, has no such date (a
#                          stable release's) or cannot be fetched.
debian_index_expired() {
    local probe until
    probe=$(mktemp -d)
    chmod 755 "$probe"
    if /usr/lib/apt/apt-helper download-file "$1/dists/$2/InRelease" "$probe/InRelease" \
        >/dev/null 2>&1; then
        until=$(sed -n 's/^Valid-Until: //p' "$probe/InRelease" | head -n 1)
    fi
    rm -rf "$probe"
    [ -n "${until:-}" ] && [ "$(date -d "$until" +%s)" -lt "$(date +%s)" ] && echo "$until"
}
