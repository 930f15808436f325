#!/usr/bin/env bash
# Makes the small MP4/MOV test vectors the reader tests use in both builds (the 32-bit
# Windows tests cannot run ffmpeg). Run once; the outputs are committed beside this script.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 50 frames of 160x120 at 25 fps with a key frame every 25 frames (B-frames included).
ff -f lavfi -i testsrc=size=160x120:rate=25 -frames:v 50 -c:v libx264 -preset veryfast \
   -g 25 -pix_fmt yuv420p "$tmp/in.h264"
ff -f h264 -i "$tmp/in.h264" -c copy ffmpeg_h264.mp4
ff -f lavfi -i testsrc=size=160x120:rate=25 -frames:v 50 -c:v libx265 -preset ultrafast \
   -x265-params log-level=none:keyint=25 -pix_fmt yuv420p "$tmp/in.h265"
ff -f hevc -i "$tmp/in.h265" -c copy -tag:v hvc1 ffmpeg_h265_hvc1.mp4
ff -f hevc -i "$tmp/in.h265" -c copy -tag:v hev1 ffmpeg_h265_hev1.mp4
# Two seconds of G.711 A-law beside the video; ffmpeg writes G.711 only in .mov.
ff -f h264 -i "$tmp/in.h264" -f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 \
   -c:v copy -c:a pcm_alaw -ar 8000 -ac 1 ffmpeg_alaw.mov
