#!/bin/bash
# The Windows decoder program holds nothing of the window: it imports
# Media Foundation, COM, the C library and the kernel only. The toolkit,
# linked statically, would show as user32, gdi32 or comctl32 among them.
# Usage: decoder-imports-check.sh OBJDUMP PROGRAM
set -euo pipefail
objdump=$1 program=$2
imports=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort)
[ -n "$imports" ] || { echo "decoder-imports-check: no imports read from $program" >&2; exit 1; }
echo "imports:" $imports
bad=$(grep -vxE 'kernel32\.dll|mfplat\.dll|mfreadwrite\.dll|ole32\.dll|msvcrt\.dll' <<<"$imports" || true)
if [ -n "$bad" ]; then
    echo "decoder-imports-check: the decoder imports what it must not:" $bad >&2
    exit 1
fi
echo "decoder-imports-check: passed"
