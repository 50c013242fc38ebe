#!/usr/bin/env bash
# Scrivlock as a Wayland client of GNOME's and KDE's own compositors, mutter
# (headless) and kwin (virtual), each with a session bus and runtime folder of its
# own, driven by keys through the compositor's input (CompositorSession.py), which
# follows the windows through the compositor's log of the protocol.
# Usage: TestCompositor.sh mutter|kwin PROGRAM
set -euo pipefail

source "$(dirname "$0")/../../scripts/xsession.sh"
xs_own_bus "$0" "$@"

compositor=$1
program=$(realpath "$2")
driver=$(dirname "$(realpath "$0")")/CompositorSession.py
work=$(mktemp -d)
pid=
cleanup() {
    [ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
    rm -rf "$work" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
unset DISPLAY
export WAYLAND_DISPLAY=scrivlock
# The compositor reads a configuration of its own, not the user's. It has key repeat
# off: a Wayland client repeats a key itself, so a program kept busy between a key's
# press and its release for longer than the delay would take the key again.
config=$work/config
mkdir -p "$config/glib-2.0/settings"
printf '[Keyboard]\nKeyRepeat=nothing\n' >"$config/kcminputrc"
printf '[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n' >"$config/glib-2.0/settings/keyfile"

case $compositor in
mutter)
    command -v mutter >/dev/null || { echo "SKIP: mutter is not installed"; exit 77; }
    XDG_CONFIG_HOME=$config GSETTINGS_BACKEND=keyfile WAYLAND_DEBUG=server \
        mutter --headless --wayland --no-x11 --wayland-display="$WAYLAND_DISPLAY" --virtual-monitor 1024x768 \
        >"$work/compositor.log" 2>&1 &
    ;;
kwin)
    command -v kwin_wayland >/dev/null || { echo "SKIP: kwin_wayland is not installed"; exit 77; }
    # The binary carries a file capability that a container's bounding set may lack, and
    # then cannot start; a copy has none. It keeps its name, by which kwin knows itself.
    mkdir "$work/bin"
    cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
    # The fake input protocol is kept for clients that kwin knows; the test's keys are one.
    XDG_CONFIG_HOME=$config WAYLAND_DEBUG=server KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
        "$work/bin/kwin_wayland" --virtual --width 1024 --height 768 \
        --socket "$WAYLAND_DISPLAY" --no-lockscreen >"$work/compositor.log" 2>&1 &
    ;;
*)
    echo "FAIL: no such compositor: $compositor" >&2
    exit 1
    ;;
esac
pid=$!
for _ in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: $compositor did not start:" >&2; cat "$work/compositor.log" >&2; exit 1; }
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || { echo "FAIL: $compositor did not start" >&2; exit 1; }
"$driver" "$compositor" "$program" "$work"
