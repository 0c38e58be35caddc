#!/bin/bash
# Measures the player's start-up, key-to-sound, CPU and memory against the
# toolkit's floor (a bare frame with one media control) and other players,
# all in one run under a private X server and PulseAudio. Prints the table,
# the ratios and a pass/fail line per target; writes the CSV and a plot.
# Usage: bench/run.sh [runs] [--against COMMIT]   (default 5; every figure is
# a median). With --against, the player built from COMMIT (in a worktree of
# its own) runs beside this one, and its figures are the baseline of the
# targets that compare the two.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-5}
against=""
[ "${2:-}" = --against ] && against=${3:?bench/run.sh: --against needs a commit}
source scripts/packages.sh
# The peers, with what a desktop gives them to show video: the floor's and
# gst-play's GStreamer video sinks (GL, and X's for a machine without GL;
# the player paints its pictures itself and needs neither).
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PLAY_PACKAGES[@]}" "${KIT_PACKAGES[@]}" \
    "${FIXTURE_PACKAGES[@]}" gstreamer1.0-plugins-base-apps gstreamer1.0-gl gstreamer1.0-x mpv \
    ffmpeg gnuplot-nox

build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWXVELMORA_BENCH=ON >/dev/null
cmake --build $build -j"$(nproc)" >/dev/null

if [ -n "$against" ]; then
    parent=$root/$build/parent
    rm -rf "$parent/source"
    git worktree prune
    git worktree add --detach "$parent/source" "$against" >/dev/null
    cmake -S "$parent/source" -B "$parent" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DWXVELMORA_BENCH=ON >/dev/null
    cmake --build "$parent" -j"$(nproc)" >/dev/null
    export WXVELMORA_BENCH_PARENT=$parent
fi

results=$root/$build/results
mkdir -p "$results"
csv=$results/bench.csv
# Under a window manager, as users run the players: it gives each new window
# the keyboard focus, and a program that ends cannot leave the focus nowhere.
WXVELMORA_SESSION_WM=xfwm4 testkit/session.sh bench/measure.sh "$root/$build" "$runs" "$csv"

status=0
awk -v panels="$results/panels.dat" -f bench/report.awk "$csv" || status=$?
gnuplot -e "data='$results/panels.dat'; out='$results/performance.png'" bench/plot.gp
echo "CSV: $csv"
echo "plot: $results/performance.png"
exit $status
