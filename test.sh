#!/bin/bash
# Installs what is missing, builds, and runs every test, each in its own
# private X server and PulseAudio; then cross-builds the Windows program and
# its tests and runs them under Wine in the same kind of session; then builds
# the tests again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them once more.
# The tests include the format and lint checks, the launcher files'
# validators and the Debian package (built, unpacked and started).
# Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    "${CHECK_PACKAGES[@]}" "${FIXTURE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
jobs=$(nproc)

# Warnings from the project's own code fail the build.
cmake -S . -B build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

# The toolkit's Windows port is built once per machine, outside the clone
# (about a quarter of an hour on two cores), and reused after that.
toolkit=$(windows/build-toolkit.sh)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=windows/mingw-w64.cmake \
    -DWXVELMORA_MSW_TOOLKIT="$toolkit" -DWXVELMORA_LINUX_BUILD="$PWD/build" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-windows -j"$jobs"
ctest --test-dir build-windows --output-on-failure -j"$jobs" --timeout 900

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWXVELMORA_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600
