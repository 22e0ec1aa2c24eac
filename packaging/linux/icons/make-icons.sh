#!/usr/bin/env bash
# Draws the program icon (the same design as res/tavorin.ico) at the hicolor theme's sizes for the
# Debian package (ImageMagick). The results are committed; the build does not run this.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
for size in 16 22 24 32 48 64 128 256; do
  # Drawn at 256 and scaled down, so the small sizes are smoothed rather than redrawn.
  convert -size 256x256 xc:none -fill '#3a1f0e' -draw 'roundrectangle 5,5 250,250 43,43' \
    -font "$font" -pointsize 213 -fill '#d08a3c' -stroke '#ffcf7a' -strokewidth 5 -gravity center \
    -annotate +0+5 'T' -resize "${size}x${size}" -strip "png32:tavorin-$size.png"
done
