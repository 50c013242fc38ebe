#!/usr/bin/env bash
# Makes the program's icons from its scalable drawing, appearance/icons/scrivlock.svg:
# - the 32 x 32, 16-colour image that the windows show: each pixel either opaque
#   or clear, reduced to a palette of 16 entries (the clear one among them), stored
#   as a 4-bit palette PNG, and the same image as XPM source, which the program
#   builds in and reads without asking the image plugins about it;
# - the hicolor theme's other sizes, 16 to 256 pixels, in full colour.
# Run it after changing the drawing; TestIcons checks that the images in the
# checkout are what it makes of the drawing.
# Usage: scripts/make-icon.sh [OUTPUT_DIR] (the drawing's own folder unless given)
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing librsvg2-bin imagemagick

ICONS=$ROOT/appearance/icons
out=${1:-$ICONS}
mkdir -p "$out"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The sizes of the hicolor theme beside the 16-colour 32 x 32 image.
ICON_SIZES=(16 22 24 48 64 128 256)

render() {
    rsvg-convert --width "$1" --height "$1" "$ICONS/scrivlock.svg" --output "$2"
}

render 32 "$WORK/full.png"
# Edge pixels become wholly opaque or clear, and the clear ones one colour, so that
# the palette holds 15 colours and transparency.
convert "$WORK/full.png" -channel A -threshold 50% +channel \
    -background none -alpha background \
    +dither -colors 16 \
    -define png:bit-depth=4 -define png:color-type=3 -strip \
    "PNG8:$out/scrivlock-32.png"
# The XPM's array is named after the file, as the program includes it.
(cd "$out" && convert scrivlock-32.png scrivlock-32.xpm)
identify -format '%f: %wx%h, %k colours\n' "$out/scrivlock-32.png"

for size in "${ICON_SIZES[@]}"; do
    render "$size" "$WORK/$size.png"
    # No time or other text chunks, so that the same drawing makes the same bytes.
    convert "$WORK/$size.png" -strip "PNG32:$out/scrivlock-$size.png"
    identify -format '%f: %wx%h\n' "$out/scrivlock-$size.png"
done
