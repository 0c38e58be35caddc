#!/bin/bash
# Start-up to the window mapped, over many rounds: the bench's three rounds
# cannot tell a few milliseconds apart. The player and the toolkit's floor,
# and any other player programs named (an earlier commit's build, say),
# interleaved round by round under Xfwm4 (or on GNOME's mutter, with
# WXVELMORA_SESSION_WAYLAND=mutter: mapped is then when the screen first
# shows the window); prints each one's median and its
# ratio to the floor's median of the same run.
# Usage: bench/startup.sh [ROUNDS] [PROGRAM...]   (default 40 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build-bench

if [ "${1:-}" != --inside ]; then
    bench/build.sh
    # mutter manages its windows itself.
    [ "${WXVELMORA_SESSION_WAYLAND:-}" = mutter ] || export WXVELMORA_SESSION_WM=xfwm4
    exec testkit/session.sh "$0" --inside "$@"
fi
shift
rounds=${1:-40}
[ $# -gt 0 ] && shift
programs=("$build/wxVelmora" "$build/bench/bench_floor" "$@")

results=$(mktemp)
trap 'rm -f "$results"' EXIT
# A round first, not counted: GStreamer's registry is made in the session's
# fresh home folder by the first program that starts.
for round in $(seq 0 "$rounds"); do
    for i in "${!programs[@]}"; do
        ms=$("$build/bench/bench_probe" --close-after-map -- "${programs[i]}" |
            awk '$1 == "startup_ms" { print $2 }')
        [ "$round" -gt 0 ] && [ -n "$ms" ] && echo "$i $ms" >>"$results"
    done
done

median() {
    awk -v i="$1" '$1 == i { print $2 }' "$results" | sort -n |
        awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
floor=$(median 1)
for i in "${!programs[@]}"; do
    m=$(median "$i")
    printf '%-60s %7.1f ms  %.2f x floor  (%d rounds)\n' "${programs[i]#"$root"/}" "$m" \
        "$(awk -v m="$m" -v f="$floor" 'BEGIN { print m / f }')" \
        "$(awk -v i="$i" '$1 == i' "$results" | wc -l)"
done
