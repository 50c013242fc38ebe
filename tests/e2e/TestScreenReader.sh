#!/usr/bin/env bash
# Scrivlock as a screen reader uses it: the built program on a display of its own,
# with a session bus and accessibility bus of its own, driven by ScreenReader.py
# through the accessibility bus alone. PLATFORM is x11 (Xvfb with openbox; the driver
# types with xdotool) or wayland (weston's headless compositor, no X at all; the
# driver types through the bus). The program must write nothing to its output.
# Usage: TestScreenReader.sh PLATFORM PROGRAM CIPHERTOOL
set -euo pipefail

source "$(dirname "$0")/../../scripts/xsession.sh"
xs_own_bus "$0" "$@"

platform=$1
program=$(realpath "$2")
ciphertool=$(realpath "$3")
driver=$(dirname "$(realpath "$0")")/ScreenReader.py

work=$(mktemp -d)
compositor=
cleanup() {
    xs_stop
    [ -z "$compositor" ] || { kill "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null || true; }
    rm -rf "$work" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

case $platform in
x11)
    xs_start
    typing=keyboard
    ;;
wayland)
    weston --backend=headless-backend.so --socket=scrivlock --idle-time=0 >"$work/weston.log" 2>&1 &
    compositor=$!
    xs_until 10 "weston did not start" test -S "$XDG_RUNTIME_DIR/scrivlock"
    unset DISPLAY
    export WAYLAND_DISPLAY=scrivlock QT_QPA_PLATFORM=wayland
    # The headless compositor has no seat, and Qt 6.4's Wayland text input then
    # dereferences the missing seat when a focused field draws its caret.
    export QT_IM_MODULE=compose
    typing=bus
    ;;
*)
    xs_fail "no such platform: $platform"
    ;;
esac

"$driver" enable
# The batch window opens at the program's current folder.
mkdir "$work/letters"
printf 'To the printer:\r\nset it in ten point.' >"$work/letters/first.txt"
printf 'Shouting.\n' >"$work/letters/LOUD.TXT"
(cd "$work/letters" && exec "$program") >"$work/program.log" 2>&1 &
pid=$!
XS_PIDS+=("$pid")

"$driver" tree
"$driver" session "$work" "$ciphertool" "$typing"
xs_until 10 "the program is still running" sh -c "! kill -0 $pid"
wait "$pid" || xs_fail "the program ended with status $?"
if [ -s "$work/program.log" ]; then
    xs_fail "the program wrote: $(cat "$work/program.log")"
fi
