#!/bin/bash
# Installs what the player and the kit need, and the packages named, then
# builds the bench's release build into build-bench.
# Usage: bench/build.sh [PACKAGE...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PLAY_PACKAGES[@]}" "${KIT_PACKAGES[@]}" "$@"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWXVELMORA_BENCH=ON \
    >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
