#!/bin/bash
# 300 open -> play -> stop cycles over the test formats in one player window,
# printing the resident memory after cycle 20 and after cycle 300; fails when
# it grew by more than 10 MiB or the window no longer plays.
# Usage: scripts/soak.sh [build-dir]   (./test.sh builds one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target wxvelmora_soak >/dev/null
export WXVELMORA_MEDIA_DIR="$build/tests/media"
"$root/testkit/session.sh" "$build/tests/wxvelmora_soak" 2>&1 |
    grep -vE "Gtk-WARNING|Negative content|^$"
