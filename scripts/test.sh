#!/usr/bin/env bash
# Builds Scrivlock with its tests and runs every test with CTest.
# Usage: scripts/test.sh [--sanitize] [CTEST ARGUMENTS...]
# --sanitize builds into build-sanitize/ instead, with AddressSanitizer and
# UndefinedBehaviorSanitizer, assertions on and warnings as errors, and runs the
# tests there.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_options=(-DSCRIVLOCK_BUILD_TESTS=ON)
if [ "${1:-}" = --sanitize ]; then
    shift
    BUILD_DIR=${SCRIVLOCK_BUILD_DIR:-$ROOT/build-sanitize}
    # Optimised a little, for the tests' time, and without NDEBUG, so that assert() holds.
    build_options+=(-DSCRIVLOCK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g")
fi

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The package's test needs Debian's packaging tools besides, and is skipped without them.
install_missing "${PACKAGING_PACKAGES[@]}" ||
    echo "The packaging tools are missing, so the package's test (TestPackage) will be skipped." >&2
configure_and_build "${build_options[@]}"
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" "$@"
