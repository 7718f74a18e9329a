# Sourced by the other scripts: how they fail.
# shellcheck shell=bash

fail() {
    echo "$*" >&2
    exit 1
}

# Fails unless ffmpeg decodes that many frames from the stream, without a complaint.
expect_frames() {
    local count=$1 stream=$2 output
    output=$(ffprobe -v warning -count_frames -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$stream" 2>&1)
    [[ $output == "$count" ]] || fail "$stream should have $count frames, but the decoder says: $output"
}
