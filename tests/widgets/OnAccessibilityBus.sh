#!/usr/bin/env bash
# Runs a test in an X server of its own, with a session bus of its own, on which
# the accessibility bus starts when the test asks for it.
# Usage: OnAccessibilityBus.sh TEST [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/../../scripts/xsession.sh"
xs_own_bus "$0" "$@"
exec "$(dirname "$0")/../support/InXServer.sh" "$@"
