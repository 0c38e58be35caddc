#!/bin/bash
# Times the Windows program under Wine beside the same program built from
# another commit, in one run: from the key that confirms the file in Wine's
# dialog, a song's first sound, a video's first sound and first picture;
# then a 1080p video's processor time over 8 s and the memory (PSS, MiB) of
# the window's process and its decoders. The two programs take turns, run by
# run. Prints each figure's median for both, their ratio (this one over the
# other) and a pass/fail line per target: no later, no more.
# Usage: bench/windows.sh [runs] --against COMMIT   (default 5 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-5}
[ "${2:-}" = --against ] || { echo "usage: bench/windows.sh [runs] --against COMMIT" >&2; exit 2; }
against=${3:?bench/windows.sh: --against needs a commit}
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PLAY_PACKAGES[@]}" "${KIT_PACKAGES[@]}" \
    "${FIXTURE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

# The media are made by the Linux kit, which has GStreamer.
linux=build-bench
cmake -S . -B $linux -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWXVELMORA_BENCH=ON >/dev/null
cmake --build $linux -j"$(nproc)" --target make_media >/dev/null
toolkit=$(windows/build-toolkit.sh)
build=build-bench-windows
windows_build() {
    cmake -S "$1" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64.cmake" \
        -DWXVELMORA_MSW_TOOLKIT="$toolkit" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DWXVELMORA_BENCH="$3" >/dev/null
    cmake --build "$2" -j"$(nproc)" >/dev/null
}
windows_build . $build ON
parent=$root/$build/parent
rm -rf "$parent/source"
git worktree prune
git worktree add --detach "$parent/source" "$against" >/dev/null
windows_build "$parent/source" "$parent" OFF

results=$root/$build/results
media=$results/media
mkdir -p "$media"
{ read -r song && read -r video && read -r hd; } < <("$linux/testkit/make_media" "$media" \
    M4aAac Mp4H264Aac BenchVideo1080p)
z() { echo "Z:$1" | tr / '\\'; }
# The processor ticks and the proportional memory (kB) of the window's
# process and its decoders, read from outside: under Wine they are Linux
# processes, and GStreamer's threads are theirs.
usage() {
    local ticks=0 pss=0 dir command fields value
    for dir in /proc/[0-9]*; do
        command=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline") || continue
        case $command in
        *bench_windows_player*) continue ;;
        *wxVelmora.exe* | *wxVelmora-decoder.exe*) ;;
        *) continue ;;
        esac
        fields=$(sed 's/^.*) //' "$dir/stat" 2>/dev/null) || continue
        read -r -a stat <<<"$fields"
        ticks=$((ticks + stat[11] + stat[12]))
        value=$(awk '/^Pss:/ {print $2}' "$dir/smaps_rollup" 2>/dev/null)
        pss=$((pss + ${value:-0}))
    done
    echo "$ticks $pss"
}
hz=$(getconf CLK_TCK)
out=$results/figures.txt
: >"$out"
# Under a window manager, as users run it: without one, Wine's dialog took
# some 2 s after Enter to give the window back, for both programs.
export WXVELMORA_SESSION_WINE=1 WXVELMORA_SESSION_WM=xfwm4 WINEPREFIX=$root/$build/wine-prefix
for ((run = 1; run <= runs; run++)); do
    for who in this parent; do
        program=$root/$build/wxVelmora.exe
        [ $who = parent ] && program=$parent/wxVelmora.exe
        testkit/session.sh windows/run-under-wine.sh "$root/$build/bench/bench_windows_player.exe" \
            "$(z "$program")" "$(z "$song")" "$(z "$video")" "$(z "$hd")" 2>/dev/null |
            while read -r figure value; do
                # Line by line as the probe writes them (a filter would hold
                # them back), without Windows' carriage return.
                figure=${figure%$'\r'} value=${value%$'\r'}
                case $figure in
                hd-playing) read -r before _ < <(usage) ;;
                hd-done)
                    read -r after pss < <(usage)
                    echo "$who hd-cpu $(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN {printf "%.2f", t / hz}')"
                    echo "$who hd-memory $((pss / 1024))"
                    ;;
                *) echo "$who $figure $value" ;;
                esac
            done >>"$out"
    done
done

awk -v runs="$runs" -v against="$against" '
function median(list, count,    sorted, i, j, t) {
    for (i = 1; i <= count; i++) sorted[i] = list[i]
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++)
        if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
    return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
}
$3 >= 0 { n[$1 " " $2]++; v[$1 " " $2, n[$1 " " $2]] = $3; figures[$2] = 1 }
END {
    split("song-sound video-sound video-picture hd-cpu hd-memory", order, " ")
    printf "%-14s %10s %10s %7s   (medians of %d runs; baseline %s)\n", "figure", "this", "parent", "ratio", runs, against
    status = 0
    for (k = 1; k <= 5; k++) {
        f = order[k]
        if (!n["this " f] || !n["parent " f]) { printf "%-14s not measured\n", f; status = 1; continue }
        for (i = 1; i <= n["this " f]; i++) a[i] = v["this " f, i]
        for (i = 1; i <= n["parent " f]; i++) b[i] = v["parent " f, i]
        x = median(a, n["this " f]); y = median(b, n["parent " f])
        ratio = y > 0 ? x / y : 0
        printf "%-14s %10.2f %10.2f %7.2f   %s\n", f, x, y, ratio, ratio <= 1 ? "pass" : "FAIL"
        if (ratio > 1) status = 1
    }
    exit status
}' "$out"
