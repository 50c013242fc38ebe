#!/usr/bin/env bash
# Makes the program's 32 x 32, 16-colour icon from its scalable drawing:
# renders appearance/icons/scrivlock.svg, makes each pixel either opaque or clear, and
# reduces it to a palette of 16 entries (the clear one among them), stored as
# a 4-bit palette PNG beside the drawing, which the desktop shows. The program
# builds in the same image as XPM source, which it reads without asking the
# image plugins about it. Run it after changing the drawing.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing librsvg2-bin imagemagick

ICONS=$ROOT/appearance/icons
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

rsvg-convert --width 32 --height 32 "$ICONS/scrivlock.svg" --output "$WORK/full.png"
# Edge pixels become wholly opaque or clear, and the clear ones one colour, so that
# the palette holds 15 colours and transparency.
convert "$WORK/full.png" -channel A -threshold 50% +channel \
    -background none -alpha background \
    +dither -colors 16 \
    -define png:bit-depth=4 -define png:color-type=3 -strip \
    "PNG8:$ICONS/scrivlock-32.png"
# The XPM's array is named after the file, as the program includes it.
convert "$ICONS/scrivlock-32.png" "$ICONS/scrivlock-32.xpm"
identify -format '%f: %wx%h, %k colours\n' "$ICONS/scrivlock-32.png"
