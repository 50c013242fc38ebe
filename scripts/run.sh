#!/usr/bin/env bash
# Builds Scrivlock (Release) and starts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing "${BUILD_PACKAGES[@]}"
configure_and_build -DSCRIVLOCK_BUILD_TESTS=OFF -DSCRIVLOCK_BUILD_BENCH=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display to show Scrivlock on. Without a desktop, run it under a virtual X server:" >&2
    echo "  xvfb-run -a $BUILD_DIR/app/scrivlock" >&2
    exit 1
fi
exec "$BUILD_DIR/app/scrivlock" "$@"
