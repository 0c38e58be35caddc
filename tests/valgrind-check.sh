#!/bin/bash
# Runs one test of the suite under valgrind's memcheck and fails when a block
# is definitely lost with the player's own code on its allocation stack.
# Usage: valgrind-check.sh TEST_BINARY GTEST_FILTER
set -u
log=$(mktemp "${TMPDIR:-/tmp}/wxvelmora-valgrind.XXXXXX")
trap 'rm -f "$log"' EXIT

valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --num-callers=50 \
    --log-file="$log" "$1" --gtest_filter="$2"
status=$?
grep -E "definitely lost:|ERROR SUMMARY" "$log"

# One loss record per block of lines from "definitely lost in" to a blank
# line; it counts when any frame names the player's classes or sources.
awk '
    /definitely lost in/ { record = $0; inRecord = 1; next }
    inRecord && /^==[0-9]+== *$/ {
        if (record ~ /wxVelmoraFrm|wxVelmoraApp|Abspielliste/) { print record "\n"; found = 1 }
        inRecord = 0; next
    }
    inRecord { record = record "\n" $0 }
    END { exit found ? 1 : 0 }
' "$log"
leaks=$?
if [ "$leaks" -ne 0 ]; then
    echo "valgrind-check.sh: memory definitely lost from the player's code (above)" >&2
    exit 1
fi
exit "$status"
