#!/usr/bin/env bash
# Runs a test in an X server of its own, for what only a real window system has.
# Usage: InXServer.sh TEST [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/../../scripts/xsession.sh"
trap xs_stop EXIT
xs_start
"$@"
