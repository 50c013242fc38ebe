#!/usr/bin/env bash
# The program on a Wayland session without X, where Qt's Wayland platform plugin is
# not installed: it names the package to install and ends with status 1, where the
# toolkit alone aborts. The plugin is hidden in a mount namespace of the test's own.
# Usage: TestWithoutWaylandPlugin.sh PROGRAM
set -euo pipefail

program=$(realpath "$1")
if [ -z "${SCRIVLOCK_OWN_MOUNTS:-}" ]; then
    if ! unshare --mount true 2>/dev/null; then
        echo "SKIP: no mount namespace can be made here (unshare --mount needs root)"
        exit 77
    fi
    exec env SCRIVLOCK_OWN_MOUNTS=1 unshare --mount --propagation private "$0" "$@"
fi

platforms=$(dirname "$(find /usr/lib -path '*/qt6/plugins/platforms/libqxcb.so' -print -quit)")
[ -d "$platforms" ] || { echo "FAIL: Qt's platform plugins are not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/platforms"
cp "$platforms"/libqxcb.so "$platforms"/libqoffscreen.so "$work/platforms/"
mount --bind "$work/platforms" "$platforms"

status=0
env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=scrivlock-none XDG_SESSION_TYPE=wayland \
    XDG_RUNTIME_DIR="$work" "$program" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: the program ended with status $status, not 1:" >&2; cat "$work/out" >&2; exit 1; }
grep -q "Install the package qt6-wayland." "$work/out" ||
    { echo "FAIL: the program did not name the package:" >&2; cat "$work/out" >&2; exit 1; }
echo PASS
