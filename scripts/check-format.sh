#!/usr/bin/env bash
# Fails when a C++ source of the checkout differs from what clang-format makes of it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing clang-format
cd "$ROOT"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "Every C++ source is formatted."
