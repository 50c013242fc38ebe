#!/usr/bin/env bash
# Makes the README's pictures of Scrivlock's windows again: builds the program if
# needed and runs the end-to-end test, which drives the program in its own X server
# (Xvfb with openbox, 1280 x 1024) and photographs each window as it goes, into
# docs/images/.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build -DSCRIVLOCK_BUILD_TESTS=ON
"$ROOT/tests/e2e/TestEndToEnd.sh" "$BUILD_DIR/app/scrivlock" "$BUILD_DIR/tests/e2e/CipherTool" "$ROOT/docs/images"
echo "Pictures in docs/images:"
ls "$ROOT/docs/images"
