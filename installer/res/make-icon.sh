#!/usr/bin/env bash
# Draws the program's icon (a globe behind an envelope) and writes LngPack.ico beside this
# script. Run by hand after changing the drawing; the .ico is committed, so a build needs
# no image tools.
#
# Every size is a PNG with 32-bit colour (Windows Vista and later read these, and want no other
# kind of PNG in an icon), its colours reduced to a palette's worth where no eye can tell, then
# packed tightly: a fifth of the size of plain bitmaps. The drawing is of flat colours, so a few
# dozen of them are enough (against all 256, about 50 dB: no eye tells them apart).
set -euo pipefail
cd "$(dirname "$0")"

# Its tools, from Debian's packages, installed when missing. ImageMagick's convert by its full
# path: another program of that name may come first.
convert=/usr/bin/convert
need=()
[ -x $convert ] || need+=(imagemagick)
command -v pngquant >/dev/null || need+=(pngquant)
command -v optipng >/dev/null || need+=(optipng)
if [ ${#need[@]} -gt 0 ]; then
  echo "make-icon: installing ${need[*]}"
  SUDO=
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
$convert -size 256x256 xc:none \
  -fill '#1d5fa8' -stroke '#0d3563' -strokewidth 8 -draw "circle 112,112 112,12" \
  -fill none -stroke '#8ec3f0' -strokewidth 6 \
  -draw "ellipse 112,112 44,96 0,360" -draw "line 16,112 208,112" -draw "line 112,16 112,208" \
  -draw "ellipse 112,112 96,34 180,360" -draw "ellipse 112,150 82,26 0,180" \
  -fill '#fdfdf6' -stroke '#3b3b3b' -strokewidth 8 -draw "roundrectangle 100,132 244,236 10,10" \
  -fill none -draw "polyline 104,138 172,192 240,138" \
  -depth 8 "$work/256.png"

# Every size Windows shows, from the task bar's to the largest view.
sizes=(16 24 32 48 64 256)
for s in "${sizes[@]}"; do
  [ "$s" -eq 256 ] || $convert "$work/256.png" -filter Lanczos -resize ${s}x${s} -depth 8 "$work/$s.png"
  status=0
  pngquant --force --speed 1 --quality 50-90 --output "$work/$s-q.png" "$work/$s.png" || status=$?
  case $status in
    0) ;;
    99) cp "$work/$s.png" "$work/$s-q.png" ;; # the palette would show: this size keeps its colours
    *) exit $status ;;
  esac
  $convert "$work/$s-q.png" -strip -define png:color-type=6 -define png:bit-depth=8 "$work/$s.png"
  optipng -quiet -o7 -nc -nb -strip all "$work/$s.png"
done

# The .ico: a 6-byte header, a 16-byte entry for each image (a width or height of 0 means 256),
# then the images.
byte() { printf "\\x$(printf %02x $(($1 & 255)))"; }
le16() { byte "$1" && byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)) && le16 $(($1 >> 16)); }
{
  le16 0 && le16 1 && le16 ${#sizes[@]}
  offset=$((6 + 16 * ${#sizes[@]}))
  for s in "${sizes[@]}"; do
    bytes=$(stat -c %s "$work/$s.png")
    # Width, height, no palette, reserved, one plane, 32 bits a pixel, size, offset.
    byte "$s" && byte "$s" && byte 0 && byte 0 && le16 1 && le16 32 && le32 "$bytes" && le32 $offset
    offset=$((offset + bytes))
  done
  for s in "${sizes[@]}"; do cat "$work/$s.png"; done
} >"$work/LngPack.ico"
mv "$work/LngPack.ico" LngPack.ico
echo "make-icon: LngPack.ico, $(stat -c %s LngPack.ico) bytes"
