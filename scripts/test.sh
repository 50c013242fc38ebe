#!/usr/bin/env bash
# Builds Scrivlock with its tests and runs every test with CTest.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build -DSCRIVLOCK_BUILD_TESTS=ON
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" "$@"
