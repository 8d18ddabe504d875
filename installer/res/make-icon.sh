#!/usr/bin/env bash
# Draws the program's icon (a globe behind an envelope) and writes LngPack.ico beside this
# script. Run by hand after changing the drawing; the .ico is committed, so a build needs
# no image tools.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 256x256 xc:none \
  -fill '#1d5fa8' -stroke '#0d3563' -strokewidth 8 -draw "circle 112,112 112,12" \
  -fill none -stroke '#8ec3f0' -strokewidth 6 \
  -draw "ellipse 112,112 44,96 0,360" -draw "line 16,112 208,112" -draw "line 112,16 112,208" \
  -draw "ellipse 112,112 96,34 180,360" -draw "ellipse 112,150 82,26 0,180" \
  -fill '#fdfdf6' -stroke '#3b3b3b' -strokewidth 8 -draw "roundrectangle 100,132 244,236 10,10" \
  -fill none -draw "polyline 104,138 172,192 240,138" \
  -depth 8 "$work/256.png"
images=()
for s in 16 24 32 48 64; do
  convert "$work/256.png" -filter Lanczos -resize ${s}x${s} -depth 8 "$work/$s.png"
  images+=("$work/$s.png")
done
# The small sizes become plain bitmaps, 256 stays PNG (what Windows Vista and later expect).
convert "${images[@]}" "$work/256.png" LngPack.ico
