#!/usr/bin/env bash
# Runs a test in an X server of its own, with a session bus of its own, on which
# the accessibility bus starts when the test asks for it.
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
exec "$(dirname "$0")/../support/InXServer.sh" "$@"
