#!/bin/bash
# Installs what is missing, builds, and runs every test, each in its own
# private X server and PulseAudio; then builds the tests again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them once more.
# The tests include the format and lint checks, the launcher files'
# validators and the Debian package (built, unpacked and started).
# Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    "${CHECK_PACKAGES[@]}" "${FIXTURE_PACKAGES[@]}"
jobs=$(nproc)

# Warnings from the project's own code fail the build.
cmake -S . -B build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWXVELMORA_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600
