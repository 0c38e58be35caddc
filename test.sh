#!/bin/bash
# Installs what is missing, builds, and runs every test, each in its own
# private X server and PulseAudio. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    "${FIXTURE_PACKAGES[@]}"
cmake -S . -B build
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
