#!/bin/bash
# Runs one test of the suite under valgrind's memcheck and fails when a block
# is definitely lost with the player's own code on its allocation stack.
# Usage: valgrind-check.sh TEST_BINARY GTEST_FILTER
set -u
log=$(mktemp "${TMPDIR:-/tmp}/wxvelmora-valgrind.XXXXXX")
trap 'rm -f "$log"' EXIT

export WXVELMORA_TIMEOUT_SCALE=10
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --num-callers=50 \
    --log-file="$log" --child-silent-after-fork=yes "$1" --gtest_filter="$2"
status=$?
grep -E "definitely lost:|ERROR SUMMARY" "$log"

# One loss record per block of lines from "definitely lost in" to a blank
# line. It is the player's when the first frame past the allocator itself is
# in the player's classes or sources; losses deeper in the toolkit or
# GStreamer, even when the player's code is further down the stack, are theirs.
awk '
    /definitely lost in/ { record = $0; inRecord = 1; decided = 0; ours = 0; next }
    inRecord && /^==[0-9]+== *$/ {
        if (ours) { print record "\n"; found = 1 }
        inRecord = 0; next
    }
    inRecord {
        record = record "\n" $0
        if (!decided && $0 ~ /(at|by) 0x/ &&
            $0 !~ /vgpreload|libstdc\+\+|operator new|malloc|calloc|realloc/) {
            decided = 1
            ours = ($0 ~ /wxVelmoraFrm|wxVelmoraApp|Abspielliste|tests\//)
        }
    }
    END { exit found ? 1 : 0 }
' "$log"
leaks=$?
if [ "$leaks" -ne 0 ]; then
    echo "valgrind-check.sh: memory definitely lost from the player's code (above)" >&2
    exit 1
fi
exit "$status"
