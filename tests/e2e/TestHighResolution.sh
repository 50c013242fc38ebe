#!/usr/bin/env bash
# Scrivlock's windows on high-resolution screens: at the scale factors 2 and 1.5
# (QT_SCALE_FACTOR), and on an X server of 192 dots per inch whose desktop says so
# (Xft.dpi), each keeps its designed size in logical pixels, and the gradient covers
# it. The built program runs in an X server of its own, twice the usual size, and is
# driven by the keyboard alone; pictures of each window at each scale go to SHOTS_DIR.
# Usage: TestHighResolution.sh PROGRAM SHOTS_DIR
set -euo pipefail

program=$(realpath "$1")
shots=$(realpath -m "$2")
source "$(dirname "$0")/../../scripts/xsession.sh"
mkdir -p "$shots"
XS_FAILURE_SHOT=$shots/failure.png
rm -f "$XS_FAILURE_SHOT"
XS_SCREEN=2560x2048
XS_DPI=192
trap xs_stop EXIT
xs_start

# sized WINDOW TWIPS_WIDE TWIPS_HIGH SCALE: the client area is that many twips at 96 dpi, times the scale,
# within a pixel of rounding; its height may add a menu bar.
sized() {
    local x y w h
    read -r x y w h < <(xs_client "$1")
    local want
    want=$(awk -v t="$2" -v s="$4" 'BEGIN { printf "%d", t / 15 * s + 0.5 }')
    [ $((w - want)) -ge -1 ] && [ $((w - want)) -le 1 ] || xs_fail "the client area is $w pixels wide, not $want"
    want=$(awk -v t="$3" -v s="$4" 'BEGIN { printf "%d", t / 15 * s + 0.5 }')
    [ "$h" -ge $((want - 1)) ] || xs_fail "the client area is $h pixels high, less than $want"
}

# blue_bottom FILE WINDOW: the last row of the client area is the gradient's blue, not bare.
blue_bottom() {
    local fx fy x y w h colour
    read -r fx fy _ _ < <(xs_frame "$2")
    read -r x y w h < <(xs_client "$2")
    colour=$(xs_pixel "$1" $((x - fx + w / 2)) $((y - fy + h - 1)))
    [ "$colour" = "0 0 255" ] || xs_fail "the bottom row of the background is $colour, not blue"
}

# Qt takes a screen's scale from the desktop's Xft.dpi, not from the server's own figure.
desktop_dpi() {
    if [ -n "$1" ]; then
        xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1"
    else
        xprop -root -remove RESOURCE_MANAGER
    fi
}

# Each case: the scale the windows must show at, the scale factor asked for, the desktop's dpi.
for case in "2 2 -" "1.5 1.5 -" "2 - 192"; do
    read -r scale factor dpi <<<"$case"
    [ "$dpi" = - ] && dpi=
    [ "$factor" = - ] && factor=
    desktop_dpi "$dpi"
    name=x$scale${dpi:+-${dpi}dpi}
    xs_step "at a scale of $scale${dpi:+ (a desktop of $dpi dpi)}, the main window keeps its size"
    env ${factor:+QT_SCALE_FACTOR=$factor} "$program" >/dev/null 2>&1 &
    pid=$!
    XS_PIDS+=("$pid")
    main=$(xs_window Scrivlock 20)
    sized "$main" 7530 2925 "$scale"
    xs_focus "$main"
    xs_type "key"
    sleep 0.3
    xs_shoot "$main" "$shots/main-window-$name.png"
    blue_bottom "$shots/main-window-$name.png" "$main"

    xs_step "at a scale of $scale, the batch window keeps its size"
    xs_keys F10 Up Up Return
    batch=$(xs_window "Batch Conversion")
    sized "$batch" 4605 3075 "$scale"
    sleep 0.3
    xs_shoot "$batch" "$shots/batch-window-$name.png"
    blue_bottom "$shots/batch-window-$name.png" "$batch"
    xs_keys alt+F4
    xs_gone "$batch"

    xs_step "at a scale of $scale, the About box keeps its size"
    xs_focus "$main"
    xs_keys F10 Right Up Return
    about=$(xs_window "About Scrivlock 1.0")
    sized "$about" 5730 2610 "$scale"
    sleep 0.3
    xs_shoot "$about" "$shots/about-box-$name.png"
    xs_keys Escape
    xs_gone "$about"

    xs_focus "$main"
    xs_keys alt+F4
    xs_until 10 "the program is still running" sh -c "! kill -0 $pid"
done
echo "PASS"
