#!/bin/sh
# Rebuilds the small media files the platform and audio tests play:
#   tone440.mp3  3 s of a 440 Hz sine at half scale, mono 44.1 kHz, 64 kbit/s
#   colors.avi   8 frames of 64 x 32 at 10 frames per second, uncompressed
#                BGR; frame i has the top half TOP[i] and the bottom half
#                BOTTOM[i] (the tests hold the same table)
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
sox -n -r 44100 -c 1 -b 16 "$tmp/tone.wav" synth 3 sine 440 vol 0.5
lame --quiet -b 64 "$tmp/tone.wav" tone440.mp3
python3 - "$tmp/frames.raw" <<'PY'
import sys
top = [(255,0,0),(0,255,0),(0,0,255),(255,255,0),(0,255,255),(255,0,255),(255,255,255),(128,64,32)]
bottom = [(0,0,0),(32,64,128),(200,100,50),(10,20,30),(90,180,45),(250,5,120),(60,60,60),(5,250,250)]
w, h = 64, 32
with open(sys.argv[1], 'wb') as f:
    for t, b in zip(top, bottom):
        for y in range(h):
            r, g, bl = t if y < h // 2 else b
            f.write(bytes([bl, g, r]) * w)
PY
ffmpeg -loglevel error -y -f rawvideo -pix_fmt bgr24 -s 64x32 -r 10 -i "$tmp/frames.raw" \
    -c:v rawvideo -pix_fmt bgr24 colors.avi
rm -rf "$tmp"
