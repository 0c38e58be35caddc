#!/bin/bash
# Where the memory goes while a video plays: the player against the toolkit's
# floor and the floor with the toolkit's file dialog, 5 s after each one's
# first sound.
#  - resident memory by mapping (/proc/PID/smaps): the heap and other
#    anonymous memory, the pages of each library, and the largest
#    differences between the player and the floor;
#  - the peak heap under heaptrack and, of the blocks live at that peak, how
#    much GStreamer's start, the media control, the file dialog and the
#    player's other controls allocated.
# Usage: bench/memory.sh   (a few minutes; not part of ./test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "${1:-}" != --inside ]; then
    source scripts/packages.sh
    scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PLAY_PACKAGES[@]}" "${KIT_PACKAGES[@]}" \
        heaptrack
    # With debug information, so the player's own frames have names.
    build=build-memory
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        -DWXVELMORA_BENCH=ON >/dev/null
    cmake --build $build -j"$(nproc)" >/dev/null
    exec testkit/session.sh "$0" --inside "$root/$build"
fi

build=$2
out=$build/memory
video=$("$build/testkit/make_media" "$out" BenchVideo)
for subject in floor floor+dialog player; do
    case $subject in
    floor) cmd=("$build/bench/bench_floor" "$video") ;;
    floor+dialog) cmd=("$build/bench/bench_floor" --chooser paste "$video") ;;
    player) cmd=("$build/bench/bench_player_open" paste "$video") ;;
    esac
    # A warm-up run fills the file cache and GStreamer's registry.
    "$build/bench/bench_probe" --sound -- "${cmd[@]}" >/dev/null
    "$build/bench/bench_probe" --sound --cpu-after-sound 5 --smaps "$out/$subject.smaps" \
        -- "${cmd[@]}" >/dev/null
    rm -f "$out/$subject.zst"
    "$build/bench/bench_probe" --sound --cpu-after-sound 5 \
        -- heaptrack -o "$out/$subject" "${cmd[@]}" >/dev/null
    heaptrack_print -f "$out/$subject.zst" -p 0 -a 0 -l 0 -T 0 -n 0 \
        -F "$out/$subject.stacks" --flamegraph-cost-type peak >/dev/null
done
cd "$out"

echo "== resident memory by mapping (MiB)"
awk '
    FNR == 1 { subject = FILENAME; sub(/\.smaps$/, "", subject); order[++n] = subject }
    $1 ~ /^[0-9a-f]+-[0-9a-f]+$/ {
        name = NF >= 6 ? $6 : "[anonymous]"
        kind = name ~ /^\[/ ? "anon" : name ~ /\.so/ ? "libs" : "files"
        next
    }
    $1 == "Rss:" {
        total[subject] += $2; part[subject, kind] += $2; byName[subject, name] += $2
        names[name] = 1
    }
    END {
        printf "%-13s %8s %8s %8s %8s\n", "", "total", "anon", "libs", "files"
        for (i = 1; i <= n; i++) {
            s = order[i]
            printf "%-13s %8.1f %8.1f %8.1f %8.1f\n", s, total[s] / 1024, part[s, "anon"] / 1024,
                part[s, "libs"] / 1024, part[s, "files"] / 1024
        }
        print "largest differences, player - floor (MiB):"
        for (name in names) {
            d = byName["player", name] - byName["floor", name]
            if (d >= 128 || d <= -128) printf "  %+6.2f  %s\n", d / 1024, name | "sort -rn | head -12"
        }
    }
' floor.smaps floor+dialog.smaps player.smaps

echo "== heap at its peak (MiB), by who allocated what was live then"
# Each line of a stacks file is one call stack (outermost first, ';'
# between frames) and the bytes it held at the peak.
awk '
    FNR == 1 { subject = FILENAME; sub(/\.stacks$/, "", subject); order[++n] = subject }
    {
        bytes = $NF
        total[subject] += bytes
        if ($0 ~ /gst_init/) gst[subject] += bytes
        else if ($0 ~ /wxFileDialog::/) dialog[subject] += bytes
        else if ($0 ~ /wxMediaCtrl::Create/) media[subject] += bytes
        else if ($0 ~ /wxVelmoraFrm::CreateGUIControls/) controls[subject] += bytes
    }
    END {
        mib = 1048576
        printf "%-13s %8s %10s %10s %10s %10s\n", "", "total", "GStreamer", "media ctrl", "dialog", "controls"
        for (i = 1; i <= n; i++) {
            s = order[i]
            printf "%-13s %8.2f %10.2f %10.2f %10.2f %10.2f\n", s, total[s] / mib, gst[s] / mib,
                media[s] / mib, dialog[s] / mib, controls[s] / mib
        }
        printf "player - floor:        %+.2f\n", (total["player"] - total["floor"]) / mib
        printf "player - floor+dialog: %+.2f\n", (total["player"] - total["floor+dialog"]) / mib
    }
' floor.stacks floor+dialog.stacks player.stacks
