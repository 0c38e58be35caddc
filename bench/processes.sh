#!/bin/bash
# The memory of each of the player's processes while the bench's 1080p video
# plays, beside mpv's: the proportional set size (PSS) of the window's
# process, the decoder server, the file's decoder and the decoder waiting for
# the next file, sampled every 0.1 s from 4 s to 9 s after the start, two
# cores. Prints each one's median and the total's median and peak, and the
# total against mpv's. Rounds interleave the two.
# Usage: bench/processes.sh [ROUNDS]   (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build-bench

if [ "${1:-}" != --inside ]; then
    source scripts/packages.sh
    bench/build.sh "${FIXTURE_PACKAGES[@]}" mpv gstreamer1.0-gl
    export WXVELMORA_SESSION_WM=xfwm4
    exec testkit/session.sh "$0" --inside "$@"
fi
shift
rounds=${1:-3}
media=$build/results/media
mkdir -p "$media"
hd=$("$build/testkit/make_media" "$media" BenchVideo1080p)
cd "$media"

pss() { awk '/^Pss:/ { print $2; exit }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

# What each process of the tree under PID is: the program itself, its
# children (the player's decoder server), and theirs (decoders: the file's
# holds the file).
roles() {
    local pid=$1 child grandchild
    echo "window $pid"
    for child in $(pgrep -P "$pid"); do
        echo "server $child"
        for grandchild in $(pgrep -P "$child"); do
            if ls -l "/proc/$grandchild/fd" 2>/dev/null | grep -q -- "$hd"; then
                echo "file $grandchild"
            else
                echo "waiting $grandchild"
            fi
        done
    done
}

# sample SUBJECT COMMAND...: one run, a line "SUBJECT role kib" per sample.
sample() {
    local subject=$1
    shift
    taskset -c 0,1 "$@" >/dev/null 2>&1 &
    local pid=$! started=$SECONDS
    local deadline=$((SECONDS + 9))
    while [ $SECONDS -lt $deadline ]; do
        if [ $((SECONDS - started)) -ge 4 ]; then
            local total=0 role each kib
            while read -r role each; do
                kib=$(pss "$each")
                total=$((total + kib))
                echo "$subject $role $kib"
            done < <(roles $pid)
            echo "$subject total $total"
        fi
        sleep 0.1
    done
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for round in $(seq "$rounds"); do
    echo "processes.sh: round $round of $rounds" >&2
    sample player "$build/bench/bench_player_open" paste "$hd" >>"$out"
    sample mpv mpv --no-config --really-quiet "$hd" >>"$out"
done

# Medians over every sample of every round (mpv's "window" is all of it).
median() { awk -v who="$1" -v role="$2" '$1 == who && $2 == role { print $3 }' "$out" |
    sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }'; }
peak() { awk -v who="$1" '$1 == who && $2 == "total" && $3 > most { most = $3 } END { print most + 0 }' "$out"; }
echo "PSS, MiB (medians of the samples; two cores)"
for role in window server file waiting total; do
    awk -v role=$role -v kib="$(median player $role)" 'BEGIN { printf "  player %-8s %7.1f\n", role, kib / 1024 }'
done
player=$(median player total) mpv=$(median mpv total)
# A program that ended or never started is a failed run, not a ratio.
for subject in player mpv; do
    if [ "$(median $subject total)" -eq 0 ]; then
        echo "processes.sh: $subject had no process to measure" >&2
        exit 1
    fi
done
awk -v p="$player" -v m="$mpv" -v pp="$(peak player)" -v mp="$(peak mpv)" 'BEGIN {
    printf "  mpv             %7.1f\n", m / 1024
    printf "player / mpv: %.2f (medians), %.2f (peaks: %.1f and %.1f)\n", p / m, pp / mp, pp / 1024, mp / 1024
}'
