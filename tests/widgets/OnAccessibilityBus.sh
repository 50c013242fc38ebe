#!/usr/bin/env bash
# Runs a test in an X server of its own, with a session bus and an accessibility
# bus of its own, switched on as a screen reader switches it on.
# Usage: OnAccessibilityBus.sh TEST [ARGUMENT...]
set -euo pipefail
if [ -z "${SCRIVLOCK_OWN_BUS:-}" ]; then
    # The buses keep their sockets in a runtime folder of their own.
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
    SCRIVLOCK_OWN_BUS=1 dbus-run-session -- "$0" "$@"
    exit
fi
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
exec "$(dirname "$0")/../support/InXServer.sh" "$@"
