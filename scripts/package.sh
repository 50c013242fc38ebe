#!/usr/bin/env bash
# Builds Scrivlock's binary Debian package, scrivlock_VERSION_ARCH.deb, from this
# checkout with Debian's own tools: dpkg-buildpackage and debhelper, from the
# recipe in debian/. The build runs in a copy of the checkout, so that the
# checkout itself stays as it was, and the package lands in build/package/ (or
# in the folder given).
# Usage: scripts/package.sh [OUTPUT_DIR]
# SCRIVLOCK_WEB_PAGE and SCRIVLOCK_SCREENSHOTS_URL, when set, are passed on to
# CMake (see the README); SCRIVLOCK_JOBS sets the parallel jobs (all cores).
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing "${BUILD_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"

out=${1:-$BUILD_DIR/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir=$work/scrivlock

# The checkout's files as they stand: git's list of them where there is one
# (which leaves out what .gitignore names), else everything but the build trees.
mkdir "$source_dir"
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$ROOT" ls-files -z --cached --others --exclude-standard |
        (cd "$ROOT" && while IFS= read -r -d '' file; do
            [ -e "$file" ] && printf '%s\0' "$file"
        done) |
        tar -C "$ROOT" --null --no-recursion -T - -cf - | tar -C "$source_dir" -xf -
else
    tar -C "$ROOT" --exclude-vcs --exclude='./build*' --exclude=./.cache -cf - . | tar -C "$source_dir" -xf -
fi

(cd "$source_dir" && dpkg-buildpackage --build=binary --no-sign -J"${SCRIVLOCK_JOBS:-auto}")

# dpkg-buildpackage leaves the package beside the source folder, with the
# records of the build (.buildinfo, .changes).
debs=("$work"/*.deb)
[ -e "${debs[0]}" ] || { echo "dpkg-buildpackage made no package" >&2; exit 1; }
# The new package replaces those of earlier builds, so that one stands there.
rm -f "$out"/scrivlock_*.deb
mv "${debs[@]}" "$out"/
for deb in "${debs[@]}"; do
    echo "Package: $out/$(basename "$deb")"
done
