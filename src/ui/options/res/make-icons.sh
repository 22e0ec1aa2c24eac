#!/usr/bin/env bash
# Draws the options window's icons (ImageMagick): a tab icon and a frame icon per game family
# into data/data/, and the window icon and the browse button's two looks here. The results are
# committed; the build does not run this.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../../../../data/data
mkdir -p "$data"
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
cond=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf

# name  background  letters
families=(
  "q1  #6b4a2b Q"
  "q2  #4a5a2a Q2"
  "q3  #7a1f1f Q3"
  "hr2 #2f4f6f H"
  "h2  #5a3f7a HX"
  "sin #8a6a10 S"
  "kp  #3f3f3f KP"
  "hl  #c06010 λ"
)
for f in "${families[@]}"; do
  read -r name bg text <<<"$f"
  # Tab icon, 16 x 16: a rounded tile with the family's letters.
  size=9; [ ${#text} -eq 1 ] && size=11
  convert -size 16x16 xc:none -fill "$bg" -draw 'roundrectangle 0,0 15,15 3,3' \
    -font "$cond" -pointsize $size -fill white -gravity center -annotate +0+0 "$text" \
    -define icon:auto-resize=16 "$data/$name-tab.ico"
  # Frame icon, 32 x 32 (with a 16 x 16 version): a bevelled tile, the letters larger.
  size=15; [ ${#text} -eq 1 ] && size=22
  convert -size 32x32 xc:none -fill "$bg" -draw 'roundrectangle 1,1 30,30 6,6' \
    -fill none -stroke '#ffffff60' -draw 'roundrectangle 2,2 29,29 5,5' -stroke none \
    -font "$bold" -pointsize $size -fill '#00000080' -gravity center -annotate +1+2 "$text" \
    -fill white -annotate +0+1 "$text" \
    \( -clone 0 -resize 16x16 \) "$data/$name-demo.ico"
done

# The browse button: a small folder, raised (up) and pressed (down: shifted by one and darker).
folder() {  # $1 offset, $2 body, $3 edge, $4 file
  local o=$1
  convert -size 16x16 xc:none \
    -fill "$3" -draw "roundrectangle $((1 + o)),$((3 + o)) $((7 + o)),$((6 + o)) 1,1" \
    -fill "$2" -stroke "$3" -draw "rectangle $((1 + o)),$((5 + o)) $((14 + o)),$((13 + o))" \
    -define icon:auto-resize=16 "$4"
}
folder 0 '#f0c850' '#8a6a10' "$here/up.ico"
folder 1 '#c8a030' '#5a4408' "$here/down.ico"

# The window icon, 16 x 16 (and 32 x 32): a tile with a gear-like cross of the program's colours.
convert -size 32x32 xc:none -fill '#3a1f0e' -draw 'roundrectangle 1,1 30,30 6,6' \
  -font "$bold" -pointsize 24 -fill '#d08a3c' -gravity center -annotate +0+1 'T' \
  -fill none -stroke '#ffcf7a' -strokewidth 2 -draw 'arc 4,4 27,27 200,340' \
  \( -clone 0 -resize 16x16 \) \( -clone 0 \) -delete 0 "$here/options.ico"
