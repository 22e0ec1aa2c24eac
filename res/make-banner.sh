#!/usr/bin/env bash
# Draws the start window's banner and the program icon (ImageMagick). The results are committed;
# the build does not run this.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
convert -size 515x127 gradient:'#3a1f0e'-'#0d0705' \
  \( -size 515x127 xc:none -fill '#5a3018' -draw 'rectangle 0,0 514,3' -draw 'rectangle 0,123 514,126' \) -composite \
  -font "$font" -pointsize 58 -fill '#1a0c04' -annotate +27+79 'TAVORIN' \
  -fill '#d08a3c' -stroke '#ffcf7a' -strokewidth 1 -annotate +24+76 'TAVORIN' -stroke none \
  -font "$sans" -pointsize 13 -fill '#c8a070' -annotate +27+100 'demos of the Quake family, one double-click away' \
  -font "$sans" -pointsize 14 -fill '#f0d0a0' -annotate +430+114 'loading...' \
  -colors 256 -type Palette BMP3:banner.bmp
convert -size 48x48 xc:none -fill '#3a1f0e' -draw 'roundrectangle 1,1 46,46 8,8' \
  -font "$font" -pointsize 40 -fill '#d08a3c' -stroke '#ffcf7a' -strokewidth 1 -gravity center -annotate +0+1 'T' \
  \( -clone 0 -resize 32x32 \) \( -clone 0 -resize 16x16 \) tavorin.ico
convert tavorin.ico[0] tavorin.png
