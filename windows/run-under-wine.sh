#!/bin/bash
# Runs a Windows program under Wine in the current session (testkit/session.sh
# with WXVELMORA_SESSION_WINE=1) and exits with its status:
#   windows/run-under-wine.sh PROGRAM.exe ARGUMENTS...
# or runs each GoogleTest test that FILTER names in a process of its own, one
# after the other, with Wine's server and every process of the test ended
# before the next: what one test leaves behind (a process, a state of the
# program's own) cannot decide another's outcome. It fails when any test
# fails, or when FILTER names none:
#   windows/run-under-wine.sh --each-test PROGRAM.exe --gtest_filter=FILTER
# (WXVELMORA_WINE_STDERR: a file that gets a copy of standard error.)
# The prefix (WINEPREFIX) is made on first use. Every Wine process of a run
# starts inside the session, and Wine's server ends with the run: a Wine
# process left from another display would break this run's windows.
set -u
: "${WINEPREFIX:?the Wine prefix to use}"
each=false
if [ "${1:-}" = --each-test ]; then
    each=true
    shift
fi
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: the player needs neither, and Wine would offer to fetch them.
# The caller's overrides (a test that switches a DLL off) apply to the program
# only, not to the making of the prefix.
program_overrides="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine plays through GStreamer; its plugin registry is made once, not in
# every session's fresh HOME (where playback would start silent).
gst-inspect-1.0 >/dev/null 2>&1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    started=$(date +%s)
    wineboot --init >/dev/null 2>&1
    wineserver -w
    # Wine links the user's folders (Desktop, Documents...) to the HOME it
    # was made in, which is this session's and goes with it; Windows' file
    # dialog fails on folders that are gone. The prefix keeps its own.
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        [ -L "$link" ] && rm "$link" && mkdir "$link"
    done
    echo "run-under-wine: made the Wine prefix in $(($(date +%s) - started)) s"
fi
# What the run's processes write to standard error also goes to the file
# WXVELMORA_WINE_STDERR names, where a test reads it: a decoder's GStreamer
# side writes there, whatever the Windows side was handed.
if [ -n "${WXVELMORA_WINE_STDERR:-}" ]; then
    exec 2> >(tee -a "$WXVELMORA_WINE_STDERR" >&2)
fi
run() { WINEDLLOVERRIDES=$program_overrides wine "$@"; }
if ! $each; then
    run "$@"
    status=$?
    wineserver -k 2>/dev/null
    exit "$status"
fi
program=$1
filter=$2
tests=$(run "$program" --gtest_list_tests "$filter" | tr -d '\r' | awk '
    /^[^ ]/ { suite = $1 }
    /^  / { print suite $1 }')
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
if [ -z "$tests" ]; then
    echo "run-under-wine: no test matches $filter" >&2
    exit 1
fi
failed=()
count=0
for test in $tests; do
    count=$((count + 1))
    run "$program" --gtest_filter="$test" || failed+=("$test")
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
done
echo "run-under-wine: $((count - ${#failed[@]})) of $count tests passed, each in a process of its own"
if [ ${#failed[@]} -gt 0 ]; then
    printf 'run-under-wine: FAILED %s\n' "${failed[@]}"
    exit 1
fi
