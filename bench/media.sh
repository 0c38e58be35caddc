#!/bin/bash
# Makes the bench's media files in DIR unless they are there: a short audio
# file and a video of 15 s (10 s measured after its first sound), both with a
# 440 Hz tone at 0.8.
# Usage: bench/media.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
[ -s "$dir/tone-3s.ogg" ] || gst-launch-1.0 -q audiotestsrc volume=0.8 num-buffers=130 \
    ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! oggmux \
    ! filesink location="$dir/tone-3s.ogg"
[ -s "$dir/video-320x240-15s.ogg" ] || gst-launch-1.0 -q oggmux name=mux \
    ! filesink location="$dir/video-320x240-15s.ogg" \
    videotestsrc num-buffers=375 ! video/x-raw,width=320,height=240,framerate=25/1 \
    ! theoraenc ! queue ! mux. \
    audiotestsrc volume=0.8 num-buffers=646 ! audio/x-raw,rate=44100,channels=2 \
    ! audioconvert ! vorbisenc ! queue ! mux.
