#!/bin/bash
# Runs each GoogleTest test of PROGRAM that FILTER names in a session of its
# own (session.sh, with the environment's WXVELMORA_SESSION_* choices), one
# after the other, as ctest runs the discovered tests: what one test leaves
# in its desktop (a sound server module, a file in the home folder) cannot
# decide another's outcome.
#   each_in_a_session.sh PROGRAM FILTER
# Fails when any test fails, or when FILTER names none.
set -u
program=$1
filter=$2
tests=$("$program" --gtest_list_tests --gtest_filter="$filter" | awk '
    /^[^ ]/ { suite = $1 }
    /^  / { print suite $1 }')
if [ -z "$tests" ]; then
    echo "each_in_a_session.sh: no test matches $filter" >&2
    exit 1
fi
status=0
for test in $tests; do
    "$(dirname "$0")/session.sh" "$program" --gtest_filter="$test" || status=1
done
exit "$status"
