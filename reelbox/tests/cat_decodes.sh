#!/usr/bin/env bash
# `reelbox cat` of every kind of file the readers meet, decoded by ffmpeg: no error allowed,
# every frame decoded. Packages made by `reelbox pack` are read through both readers.
#   cat_decodes.sh REELBOX_TOOL TEST_DIR
set -euo pipefail
tool=$1
dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# decode FORMAT EXPECTED_FRAMES -- reelbox cat arguments
decode() {
    local format=$1 expected=$2
    shift 3
    local label="cat $*"
    if ! "$tool" cat "$@" > "$tmp/out.es"; then
        echo "FAIL $label: reelbox cat failed"; failures=$((failures + 1)); return
    fi
    local errors
    errors=$(ffmpeg -hide_banner -v error -f "$format" -i "$tmp/out.es" -f null - 2>&1 || echo "ffmpeg failed")
    local frames
    frames=$(ffprobe -v error -f "$format" -count_frames -select_streams v:0 \
             -show_entries stream=nb_read_frames -of csv=p=0 "$tmp/out.es")
    if [ -n "$errors" ] || [ "$frames" != "$expected" ]; then
        echo "FAIL $label: $frames of $expected frames decoded; $errors"; failures=$((failures + 1))
    else
        echo "ok   $label: $frames frames"
    fi
}

decode h264 50 -- "$dir/data/ffmpeg_h264.mp4"
decode hevc 50 -- "$dir/data/ffmpeg_h265_hvc1.mp4"
decode hevc 50 -- "$dir/data/ffmpeg_h265_hev1.mp4"
decode h264 50 -- "$dir/data/ffmpeg_alaw.mov"
# What other tools write: no sync-sample table, B-frames, edit lists, fragments.
for f in muxed_intra muxed_bframes_aac muxed_delayed frag_empty_moov_aac frag_moov_first; do
    decode h264 50 -- "$dir/data/$f.mp4"
done
decode hevc 50 -- "$dir/data/frag_h265_moof_base.mp4"

"$tool" pack "$dir/vectors/small.h264" --audio alaw "$dir/vectors/small.alaw" "$tmp/p264.mp4" --index "$tmp/p264.kix" >/dev/null
"$tool" pack "$dir/vectors/small.h265" --audio ulaw "$dir/vectors/small.ulaw" "$tmp/p265.mp4" --index "$tmp/p265.kix" >/dev/null
decode h264 250 -- "$tmp/p264.mp4"
decode h264 250 -- "$tmp/p264.mp4" --index "$tmp/p264.kix"
decode hevc 250 -- "$tmp/p265.mp4"
decode hevc 250 -- "$tmp/p265.mp4" --index "$tmp/p265.kix"

# A camera that switches from 320x240 to 640x480 mid-stream: `reelbox cat` through either
# reader gives the stream's own pictures, each at its size (100 frames: whole index blocks).
digests() {
    ffmpeg -nostdin -v error -f "$1" -i "$2" -fps_mode passthrough -autoscale 0 -f framemd5 - | grep -v '^#' | cut -d, -f5-
}
for codec in h264 hevc; do
    for size in 320x240 640x480; do
        ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v 50 -pix_fmt yuv420p \
            -c:v "$([ $codec = h264 ] && echo libx264 || echo libx265)" -preset veryfast -b:v 100k \
            -x264-params keyint=25 -x265-params keyint=25:log-level=error -f $codec - >> "$tmp/change.$codec" 2>/dev/null
    done
    in="$tmp/change.$codec"
    [ $codec = hevc ] && mv "$in" "$tmp/change.h265" && in="$tmp/change.h265"
    "$tool" pack "$in" "$tmp/change_$codec.mp4" --index "$tmp/change_$codec.kix" >/dev/null
    for index in "" "--index $tmp/change_$codec.kix"; do
        # shellcheck disable=SC2086
        "$tool" cat "$tmp/change_$codec.mp4" $index > "$tmp/change_out.es"
        if [ "$(digests $codec "$tmp/change_out.es")" = "$(digests $codec "$in")" ]; then
            echo "ok   cat of a $codec resolution change${index:+ through the index}: frame-exact"
        else
            echo "FAIL cat of a $codec resolution change${index:+ through the index}: frames differ"
            failures=$((failures + 1))
        fi
    done
done

# The counts `info` reports for the .mov with A-law beside the video.
info=$("$tool" info "$dir/data/ffmpeg_alaw.mov")
if ! grep -q "video: avc1 160x120, 50 frames" <<<"$info" || ! grep -q "audio: alaw, 16000 frames" <<<"$info"; then
    echo "FAIL info of ffmpeg_alaw.mov:"; echo "$info"; failures=$((failures + 1))
fi
exit $((failures > 0))
