#!/bin/bash
# Installs what is missing, builds, and runs every test, each in its own
# private X server and sound server; then cross-builds the Windows program
# and its tests and runs them under Wine in the same kind of session; then
# builds the tests again with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them once more; last, fuzzes the window's side of the decoder
# boundary for a minute a target (scripts/fuzz.sh).
# The tests include the format and lint checks, the launcher files'
# validators and the Debian package (built, unpacked and started).
# Exits non-zero on any failure.
# WXVELMORA_TEST_PARTS (default "linux windows sanitizers fuzz") names the parts
# to run: CI's check of a second Debian release runs the Linux one only.
# WXVELMORA_TEST_EXCLUDE, a ctest regular expression, names Linux entries not
# to run, for a fault known on one release and not yet mended (CI's only).
set -eu
cd "$(dirname "$0")"
parts=" ${WXVELMORA_TEST_PARTS:-linux windows sanitizers fuzz} "
for part in $parts; do
    case $part in
    linux | windows | sanitizers | fuzz) ;;
    *)
        echo "test.sh: WXVELMORA_TEST_PARTS names \"$part\"; the parts are linux, windows, sanitizers, fuzz" >&2
        exit 2
        ;;
    esac
done
wants() { [[ $parts == *" $1 "* ]]; }
source scripts/packages.sh
packages=("${BUILD_PACKAGES[@]}" "${PLAY_PACKAGES[@]}" "${RECOMMENDED_PLAY_PACKAGES[@]}"
    "${TEST_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" "${FIXTURE_PACKAGES[@]}")
wants windows && packages+=("${WINDOWS_PACKAGES[@]}")
wants fuzz && packages+=("${FUZZ_PACKAGES[@]}")
scripts/ensure-packages.sh "${packages[@]}"
jobs=$(nproc)

# Warnings from the project's own code fail the build. The Linux build also
# makes the media files the Windows tests play.
cmake -S . -B build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$jobs"
if wants linux; then
    exclude=()
    if [ -n "${WXVELMORA_TEST_EXCLUDE:-}" ]; then
        echo "test.sh: NOT RUN (a known fault): ${WXVELMORA_TEST_EXCLUDE}" >&2
        exclude=(-E "$WXVELMORA_TEST_EXCLUDE")
    fi
    ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300 "${exclude[@]}"
fi

if wants windows; then
    # The toolkit's Windows port is built once per machine, outside the clone
    # (about a quarter of an hour on two cores), and reused after that.
    toolkit=$(windows/build-toolkit.sh)
    cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=windows/mingw-w64.cmake \
        -DWXVELMORA_MSW_TOOLKIT="$toolkit" -DWXVELMORA_LINUX_BUILD="$PWD/build" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build build-windows -j"$jobs"
    ctest --test-dir build-windows --output-on-failure -j"$jobs" --timeout 900
fi

if wants sanitizers; then
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWXVELMORA_SANITIZE=ON
    cmake --build build-asan -j"$jobs"
    ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600
fi

if wants fuzz; then
    scripts/fuzz.sh 60
fi
