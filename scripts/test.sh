#!/usr/bin/env bash
# Builds Scrivlock with its tests and runs every test with CTest.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The package's test needs Debian's packaging tools besides, and is skipped without them.
install_missing "${PACKAGING_PACKAGES[@]}" ||
    echo "The packaging tools are missing, so the package's test (TestPackage) will be skipped." >&2
configure_and_build -DSCRIVLOCK_BUILD_TESTS=ON
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" "$@"
