#!/usr/bin/env bash
# Scrivlock with Orca, the screen reader, on an X server, session bus and
# accessibility bus of the test's own, in a PID namespace of its own: Orca ends
# every other Orca of the same user that it sees, and refuses to start beside one.
# OrcaSession.py drives the program and checks what Orca says.
# Usage: TestOrca.sh PROGRAM
set -euo pipefail

command -v orca >/dev/null || { echo "SKIP: Orca is not installed"; exit 77; }
if [ -z "${SCRIVLOCK_OWN_PIDS:-}" ]; then
    if ! unshare --pid --fork --mount --mount-proc true 2>/dev/null; then
        echo "SKIP: no PID namespace can be made here (unshare --pid needs root)"
        exit 77
    fi
    exec env SCRIVLOCK_OWN_PIDS=1 unshare --pid --fork --mount --mount-proc "$0" "$@"
fi
source "$(dirname "$0")/../../scripts/xsession.sh"
xs_own_bus "$0" "$@"

program=$(realpath "$1")
driver=$(dirname "$(realpath "$0")")/OrcaSession.py
work=$(mktemp -d)
trap 'xs_stop; rm -rf "$work" "$XDG_RUNTIME_DIR"' EXIT
# Orca keeps its settings under the home, which is the test's own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
xs_start
"$driver" "$program" "$work"
