#!/bin/bash
# The installer as an administrator and a user meet it, under Wine, in a
# session of the kit (WXVELMORA_SESSION_WINE=1):
#   tests/msi-check.sh INSTALLER.msi VERSION LATER.msi LATER_VERSION TESTS.exe
# In a fresh Wine prefix: a silent install puts the program, its licences and
# a Start-menu shortcut in place and registers it in Settings > Apps; the
# installed program starts and its close box ends it with status 0 (the
# Windows test program, TESTS.exe, starts and closes it); the later
# version replaces it (one entry, the new version); a silent removal leaves
# nothing of it behind.
set -euo pipefail
msi=$1 version=$2 later=$3 later_version=$4 tests=$5
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/wxvelmora-msi.XXXXXX")
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix
wine=("$here/windows/run-under-wine.sh")

failures=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}

folder="$WINEPREFIX/drive_c/Program Files/wxVelmora"
# A per-machine install puts the shortcut in every user's Start menu;
# Wine's installer puts it in the installing user's.
shortcuts() {
    find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
        "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs \
        -maxdepth 1 -name wxVelmora.lnk 2>/dev/null
}
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

msiexec() {
    local log=$work/msiexec-$(date +%s%N).log
    "${wine[@]}" msiexec "$@" /l*v "$(winepath -w "$log" 2>/dev/null)" /qn || {
        echo "msiexec $* failed:" >&2
        iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null | grep -iE "error|return value 3" | tail -20 >&2
        return 1
    }
}
# The uninstall entries whose DisplayName is wxVelmora, one line each:
# "<key> <DisplayVersion> <Publisher>" (spaces in the publisher as _).
entries() {
    "${wine[@]}" reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY/ { if (name == "wxVelmora") print key, ver, pub; key = $0; name = ver = pub = "" }
        $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
        $1 == "DisplayVersion" { ver = $3 }
        $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); pub = $0; gsub(/ /, "_", pub) }
        END { if (name == "wxVelmora") print key, ver, pub }'
}
# The icons Settings > Apps shows for installed products (an MSI product's
# registration names it), as files.
icons() {
    "${wine[@]}" reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
        awk '$1 == "ProductIcon" { sub(/^ *ProductIcon +REG_SZ +/, ""); print }' |
        while read -r icon; do winepath -u "$icon" 2>/dev/null; done
}
entry_is() {
    local found icon
    found=$(entries)
    icon=$(icons)
    echo "  entries: ${found:-none}; icon: ${icon:-none}"
    [ "$(printf '%s\n' "$found" | grep -c .)" -eq 1 ] &&
        [ "$(awk '{ print $2, $3 }' <<<"$found")" = "$1 wxVelmora_developers" ] &&
        [ "$(printf '%s\n' "$icon" | grep -c .)" -eq 1 ] && [ -f "$icon" ]
}
installed() {
    for file in wxVelmora.exe LICENSE.txt wxWidgets-licence.txt; do
        [ -f "$folder/$file" ] || return 1
    done
    local found
    found=$(shortcuts)
    echo "  shortcut: ${found#"$WINEPREFIX"/drive_c/}"
    [ "$(printf '%s\n' "$found" | grep -c .)" -eq 1 ]
}
# Starts the installed program as the Start menu does and closes it through
# its close box: the Windows test program does both (Executable.*).
start_and_close() {
    WXVELMORA_PROGRAM='C:\Program Files\wxVelmora\wxVelmora.exe' \
        "${wine[@]}" "$tests" --gtest_filter='Executable.*' | grep -E '^\[ +(OK|FAILED) +\]|Failure'
    return "${PIPESTATUS[0]}"
}
nothing_left() {
    [ ! -e "$folder" ] && [ -z "$(shortcuts)" ] && [ -z "$(entries)" ] && [ -z "$(icons)" ] &&
        [ -z "$(find "$WINEPREFIX/drive_c/windows/Installer" -name wxVelmora.ico 2>/dev/null)" ] &&
        ! "${wine[@]}" reg query 'HKLM\Software\wxVelmora' >/dev/null 2>&1
}

started=$(date +%s)
check "silent install of $version" msiexec /i "$(winepath -w "$msi")"
echo "  installed in $(($(date +%s) - started)) s (with the Wine prefix)"
check "program, licences and Start-menu shortcut in place" installed
check "one entry in Settings > Apps: version $version, publisher, icon" entry_is "$version"
check "the installed program starts and its close box ends it with 0" start_and_close
check "silent install of $later_version over it" msiexec /i "$(winepath -w "$later")"
check "still installed" installed
check "one entry, now $later_version" entry_is "$later_version"
check "silent removal" msiexec /x "$(winepath -w "$later")"
check "nothing left: folder, shortcut, entry, icon, registry key" nothing_left
[ "$failures" -eq 0 ] || { echo "msi-check: $failures failed" >&2; exit 1; }
echo "msi-check: passed in $(($(date +%s) - started)) s"
