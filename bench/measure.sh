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
# The same player built from another commit (bench/run.sh --against), for
# figures against a baseline of the same run; empty for none.
parent_open=${WXVELMORA_BENCH_PARENT:+$WXVELMORA_BENCH_PARENT/bench/bench_player_open}
starts=15 # start-ups a run
floor=$build/bench/bench_floor

mkdir -p "$media"
{ read -r audio && read -r video && read -r hd; } < <("$build/testkit/make_media" "$media" \
    BenchAudio BenchVideo BenchVideo1080p)
# The chooser first shows the folder it is started in: the files' own, so
# that their rows are in the list.
cd "$media"

# Every peer in every case: one that is missing or fails is a failed run
# (bench/run.sh installs them all).
peers=(gst-play mpv ffplay)

# Sets `cmd` to the probe arguments that play FILE with SUBJECT. The player
# and the floor print T0 when the confirming key or click goes to the real
# chooser (--t0); the other players are timed from their process start.
set_command() {
    local subject=$1 file=$2 kind=$3 way=${4:-paste}
    case $subject in
    player) cmd=(--t0 -- "$player_open" "$way" "$file") ;;
    # The player as it was before it confined itself.
    player-unconfined) cmd=(--t0 -- "$player_open" --unconfined "$way" "$file") ;;
    player-later) cmd=(--t0 -- "$player_open" "$way" --after "$audio" "$file") ;;
    # The same player built from another commit (bench/run.sh --against).
    player-parent) cmd=(--t0 -- "$parent_open" "$way" "$file") ;;
    floor) cmd=(--t0 -- "$floor" --chooser "$way" "$file") ;;
    gst-play) cmd=(-- gst-play-1.0 --no-interactive -q "$file") ;;
    mpv) cmd=(-- mpv --no-config --really-quiet "$file") ;;
    ffplay)
        cmd=(-- ffplay -autoexit -loglevel quiet)
        [ "$kind" = audio ] && cmd+=(-nodisp)
        cmd+=("$file")
        ;;
    esac
}

# Sets `pic` to the probe arguments that time a video's first picture (its
# test bars on screen): in the media area of the player's and the floor's
# window, in all of the other players' windows.
set_picture() {
    local subject=$1 kind=$2
    pic=()
    [ "$kind" = video ] || return 0
    case $subject in
    player* | floor) pic=(--picture 98,11,95,76) ;;
    *) pic=(--picture window) ;;
    esac
}

# measure SCENARIO SUBJECT RUN probe-arguments...: one probe run, its figures
# appended to the CSV.
measure() {
    local scenario=$1 subject=$2 run=$3
    shift 3
    local out
    if ! out=$("$probe" "$@"); then
        # Counted, so that the report shows the row as failed.
        echo "bench: $scenario/$subject run $run failed" >&2
        echo "$scenario,$subject,$run,failed,1" >>"$csv"
        return 0
    fi
    [ "$run" -eq 0 ] && return 0 # warm-up: caches, GStreamer's registry
    while read -r key value; do
        echo "$scenario,$subject,$run,$key,$value" >>"$csv"
    done <<<"$out"
}

# First sound after the user confirms a file (list row + Enter, pasted path
# + Enter, row + click on "Open", a double-click on the row; a later file in
# a running player), and
# after exec for the others; with CPU and memory over 10 s for video.
measure_kind() {
    local kind=$1 file=$2 run=$3 way subject
    local subjects=(player floor)
    [ "$kind" = video ] && [ -n "$parent_open" ] && subjects+=(player-parent)
    for way in list paste click double; do
        for subject in "${subjects[@]}"; do
            set_command $subject "$file" "$kind" $way
            set_picture $subject "$kind"
            measure "$kind-$way" $subject "$run" --sound "${pic[@]}" "${cmd[@]}"
        done
    done
    set_command player-later "$file" "$kind" paste
    set_picture player "$kind"
    measure "$kind-later" player "$run" --sound "${pic[@]}" "${cmd[@]}"
    # The audio file ends after 3 s, and the other players with it.
    local cpu=()
    [ "$kind" = video ] && cpu=(--cpu-after-sound 10)
    for subject in player floor "${peers[@]}"; do
        set_command $subject "$file" "$kind" click
        set_picture $subject "$kind"
        measure "$kind" $subject "$run" --sound "${pic[@]}" "${cpu[@]}" "${cmd[@]}"
    done
}

# A machine without a working OpenGL driver: GStreamer cannot use its GL
# video sink and falls through its other candidates.
no_gl=$(mktemp -d)
trap 'rm -rf "$no_gl"' EXIT

echo "scenario,subject,run,metric,value" >"$csv"
for run in $(seq 0 "$runs"); do
    echo "bench: run $run of $runs" >&2
    # One start differs from the next by more than the player and the floor
    # differ: many starts a run, interleaved.
    for start in $(seq "$starts"); do
        measure startup player "$run" --close-after-map -- "$player"
        measure startup floor "$run" --close-after-map -- "$floor"
    done
    for subject in player floor; do
        exe=$player
        [ $subject = floor ] && exe=$floor
        measure idle $subject "$run" --cpu-after-map 10 -- "$exe"
    done
    measure_kind audio "$audio" "$run"
    measure_kind video "$video" "$run"
    # What the confinement costs at start-up, in a process of its own.
    if [ "$run" -gt 0 ]; then
        "$build/bench/bench_confinement" | while read -r key value; do
            echo "confinement,player,$run,$key,$value" >>"$csv"
        done
    fi
    # What starting a decoder process costs, against decoding in-process.
    if [ "$run" -gt 0 ]; then
        "$build/bench/bench_decoder_start" "$audio" | while read -r key value; do
            echo "decoder,player,$run,$key,$value" >>"$csv"
        done
    fi
    # Real-size video: CPU over 8 s and peak memory; the player confined
    # and not (ORC's generated code cannot go to a file then).
    hd_subjects=(player player-unconfined floor "${peers[@]}")
    [ -n "$parent_open" ] && hd_subjects+=(player-parent)
    for subject in "${hd_subjects[@]}"; do
        set_command $subject "$hd" video click
        measure hd $subject "$run" --sound --cpu-after-sound 8 "${cmd[@]}"
    done
    # mpv and ffplay give up on video without GL, so they have no row here.
    # The CPU target compares with the floor here: under the session's X
    # server GL is Mesa's software renderer, which costs the floor more
    # than a desktop's graphics card would; X's image sink is closer to it.
    for subject in player floor gst-play; do
        set_command $subject "$video" video click
        set_picture $subject video
        LIBGL_DRIVERS_PATH=$no_gl measure video-no-gl $subject "$run" --sound "${pic[@]}" \
            --cpu-after-sound 10 "${cmd[@]}"
    done
done
