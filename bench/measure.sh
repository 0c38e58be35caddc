#!/bin/bash
# Runs inside testkit/session.sh (its own X server and PulseAudio "tap" sink):
# measures the player, the toolkit's floor and the other players, interleaved
# run by run, and writes one CSV line per figure.
# Usage: bench/measure.sh BUILD-DIR RUNS CSV
set -euo pipefail
build=$1 runs=$2 csv=$3
media=$(dirname "$csv")/media
probe=$build/bench/bench_probe
player=$build/wxVelmora
player_open=$build/bench/bench_player_open
floor=$build/bench/bench_floor

{ read -r audio && read -r video; } < <("$build/testkit/make_media" "$media" BenchAudio BenchVideo)

have() { command -v "$1" >/dev/null; }
peers=(gst-play)
have mpv && peers+=(mpv)
have ffplay && peers+=(ffplay)

# Sets `cmd` to the probe arguments that play FILE with SUBJECT. The player
# and the floor say themselves when the file was opened (--t0); the other
# players are timed from their process start.
set_command() {
    local subject=$1 file=$2 kind=$3
    case $subject in
    player) cmd=(--t0 -- "$player_open" paste "$file") ;;
    # The player as it was before it kept the full-screen video sink out of
    # its choice: a user's rank for that sink turns the change off.
    player-before) cmd=(--t0 -- env GST_PLUGIN_FEATURE_RANK=kmssink:SECONDARY "$player_open" paste "$file") ;;
    floor) cmd=(--t0 -- "$floor" "$file") ;;
    floor+dialog) cmd=(--t0 -- "$floor" --chooser paste "$file") ;;
    gst-play) cmd=(-- gst-play-1.0 --no-interactive -q "$file") ;;
    mpv) cmd=(-- mpv --no-config --really-quiet "$file") ;;
    ffplay)
        cmd=(-- ffplay -autoexit -loglevel quiet)
        [ "$kind" = audio ] && cmd+=(-nodisp)
        cmd+=("$file")
        ;;
    esac
}

# measure SCENARIO SUBJECT RUN probe-arguments...: one probe run, its figures
# appended to the CSV.
measure() {
    local scenario=$1 subject=$2 run=$3
    shift 3
    local out
    if ! out=$("$probe" "$@"); then
        echo "bench: $scenario/$subject run $run failed" >&2
        return 0
    fi
    [ "$run" -eq 0 ] && return 0 # warm-up: caches, GStreamer's registry
    while read -r key value; do
        echo "$scenario,$subject,$run,$key,$value" >>"$csv"
    done <<<"$out"
}

# A machine without a working OpenGL driver: GStreamer cannot use its GL
# video sink and falls through its other candidates.
no_gl=$(mktemp -d)
trap 'rm -rf "$no_gl"' EXIT

echo "scenario,subject,run,metric,value" >"$csv"
for run in $(seq 0 "$runs"); do
    echo "bench: run $run of $runs" >&2
    for subject in player floor; do
        exe=$player
        [ $subject = floor ] && exe=$floor
        measure startup $subject "$run" --close-after-map -- "$exe"
        measure idle $subject "$run" --cpu-after-map 10 -- "$exe"
    done
    for subject in player floor floor+dialog "${peers[@]}"; do
        set_command $subject "$audio" audio
        measure audio $subject "$run" --sound "${cmd[@]}"
        set_command $subject "$video" video
        measure video $subject "$run" --sound --cpu-after-sound 10 "${cmd[@]}"
    done
    # mpv and ffplay give up on video without GL, so they have no row here.
    for subject in player player-before floor gst-play; do
        set_command $subject "$video" video
        LIBGL_DRIVERS_PATH=$no_gl measure video-no-gl $subject "$run" --sound "${cmd[@]}"
    done
done
