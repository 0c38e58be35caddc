#!/bin/bash
# The fuzz targets of the window's side of the decoder boundary (fuzz/),
# built with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz.
#
#   scripts/fuzz.sh [SECONDS]        runs each target for SECONDS (60) from the
#                                    seeds, what was found before and what
#                                    earlier runs here kept (build-fuzz/corpus);
#                                    non-zero on any finding, which is kept in
#                                    build-fuzz/found/TARGET
#   scripts/fuzz.sh reproduce TARGET FILE
#                                    runs one input once, and shows the finding
#   scripts/fuzz.sh coverage         the lines and branches of the window's side
#                                    that the corpus reaches (llvm-cov)
#   scripts/fuzz.sh seeds            makes fuzz/seeds/window_side again from the player's
#                                    decoding of the test media (needs ./test.sh's
#                                    build)
# WXVELMORA_FUZZ_JOBS runs that many fuzzing processes a target (1);
# WXVELMORA_FUZZ_TARGETS names the targets to run (all of them).
set -eu
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
read -r -a targets <<<"${WXVELMORA_FUZZ_TARGETS:-window_side_gtk window_side_msw decoder_requests_gtk hand_over_msw}"
# Each target's seeds, in fuzz/seeds.
seeds() {
    case $1 in
    window_side_*) echo window_side ;;
    decoder_requests_*) echo decoder_requests ;;
    hand_over_*) echo hand_over ;;
    esac
}
clang=clang++-$CLANG_TOOLS_VERSION
# The fuzz targets' GLib and GStreamer: a critical is a finding; no registry
# is written outside the tree.
export G_DEBUG=fatal-criticals GST_REGISTRY=$PWD/build-fuzz/gstreamer-registry.bin
# GLib's own allocations that live until the process ends, as in the
# sanitizer build.
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer.supp:print_suppressions=0

build() { # TREE, and more of cmake's options
    local tree=$1
    shift
    cmake -S . -B "$tree" -DCMAKE_CXX_COMPILER="$clang" -DWXVELMORA_FUZZ=ON -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$tree" -j"$(nproc)" --target "${targets[@]}"
}

here=$PWD
flags=(-timeout=30 -rss_limit_mb=2048 -max_len=16384 -dict="$here/fuzz/messages.dict")

case ${1:-60} in
reproduce)
    build build-fuzz
    exec "build-fuzz/fuzz/$2" "${flags[@]}" "$3"
    ;;
coverage)
    build build-fuzz-coverage -DWXVELMORA_FUZZ_COVERAGE=ON
    report=()
    for target in "${targets[@]}"; do
        corpus=("fuzz/seeds/$(seeds "$target")")
        for more in "fuzz/found/$target" "build-fuzz/corpus/$target"; do
            if [ -d "$more" ]; then
                corpus+=("$more")
            fi
        done
        LLVM_PROFILE_FILE="build-fuzz-coverage/$target.profraw" \
            "build-fuzz-coverage/fuzz/$target" -runs=0 "${flags[@]}" "${corpus[@]}" 2>/dev/null
        "llvm-profdata-$CLANG_TOOLS_VERSION" merge -o "build-fuzz-coverage/$target.profdata" \
            "build-fuzz-coverage/$target.profraw"
        echo "== $target"
        "llvm-cov-$CLANG_TOOLS_VERSION" report "build-fuzz-coverage/fuzz/$target" \
            -instr-profile="build-fuzz-coverage/$target.profdata" \
            src/engine/decoder_link.cpp src/gtk/engine/decoder_client.cpp src/gtk/engine/output.cpp \
            src/msw/engine/decoder_client.cpp src/msw/engine/output.cpp src/engine/messages.h \
            src/engine/payload_link.h \
            src/gtk/decoder/requests.cpp src/gtk/decoder/decoder.cpp
    done
    ;;
seeds)
    media=build/tests/media
    # The hand-made seeds (standard-error) stay.
    build/fuzz/make_seeds fuzz/seeds/window_side "$media/vorbis.ogg" "$media/tone.wav" "$media/video.ogg" \
        "$media/portrait.ogg" "$media/size-change.ogg" "$media/video.mp4:damaged" \
        "$media/video.webm:failing" "$media/garbage.ogg"
    ;;
*[!0-9]*)
    sed -n '2,/^set -eu/p' "$0" | sed '$d' >&2
    exit 2
    ;;
*)
    seconds=$1
    build build-fuzz
    parallel=()
    if [ "${WXVELMORA_FUZZ_JOBS:-1}" -gt 1 ]; then
        parallel=(-jobs="$WXVELMORA_FUZZ_JOBS" -workers="$WXVELMORA_FUZZ_JOBS")
    fi
    failed=0
    for target in "${targets[@]}"; do
        mkdir -p "build-fuzz/corpus/$target" "build-fuzz/found/$target" "build-fuzz/logs/$target"
        echo "fuzz.sh: $target for $seconds s"
        # New inputs go into the first folder; a target whose fuzzing found
        # nothing yet has no folder of findings in the tree.
        corpus=("$here/build-fuzz/corpus/$target" "$here/fuzz/seeds/$(seeds "$target")")
        if [ -d "fuzz/found/$target" ]; then
            corpus+=("$here/fuzz/found/$target")
        fi
        # Where the parallel jobs write their logs (fuzz-N.log).
        if ! (cd "build-fuzz/logs/$target" && "$here/build-fuzz/fuzz/$target" "${flags[@]}" \
            -max_total_time="$seconds" "${parallel[@]}" -print_final_stats=1 \
            -artifact_prefix="$here/build-fuzz/found/$target/" "${corpus[@]}"); then
            echo "fuzz.sh: $target found a fault: build-fuzz/found/$target (logs: build-fuzz/logs/$target)" >&2
            failed=1
        fi
    done
    exit $failed
    ;;
esac
