#!/usr/bin/env bash
# Builds Scrivlock's binary Debian package, scrivlock_VERSION_ARCH.deb, and its
# debugging symbols, scrivlock-dbgsym_VERSION_ARCH.deb, from this checkout with
# Debian's own tools: dpkg-buildpackage and debhelper, from the recipe in debian/.
# The build runs in a copy of the checkout, so that the checkout itself stays as
# it was, and the packages land in build/package/ (or in the folder given) with
# the build's records: the .buildinfo (the environment that built them) and the
# .changes (their checksums).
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

# dpkg-buildpackage leaves the packages beside the source folder, with the
# records of the build.
built=("$work"/*.deb "$work"/*.buildinfo "$work"/*.changes)
for file in "${built[@]}"; do
    [ -e "$file" ] || { echo "dpkg-buildpackage made no $(basename "$file")" >&2; exit 1; }
done
# The new build replaces those before it, so that one build stands there.
rm -f "$out"/scrivlock_*.deb "$out"/scrivlock-dbgsym_*.deb "$out"/scrivlock_*.buildinfo "$out"/scrivlock_*.changes
mv "${built[@]}" "$out"/
for file in "${built[@]}"; do
    echo "Built: $out/$(basename "$file")"
done

# The placeholder addresses lead nowhere: a package to publish needs the real ones.
placeholders=$(dpkg-deb --fsys-tarfile "$out"/scrivlock_*.deb |
    tar -xOf - ./usr/share/metainfo/example.marrowby.scrivlock.metainfo.xml |
    grep -o 'https://www\.marrowby\.example/[^<]*' || true)
if [ -n "$placeholders" ]; then
    rule=$(printf '%.0s*' {1..78})
    cat >&2 <<EOF
$rule
WARNING: this package gives the placeholder addresses, which lead nowhere:
$(sed 's/^/    /' <<<"$placeholders")
Software centres will show no screenshots, and appstreamcli validate, with the
network, reports url-not-reachable and screenshot-image-not-found. To publish
the package, set SCRIVLOCK_WEB_PAGE and SCRIVLOCK_SCREENSHOTS_URL (see the README).
$rule
EOF
fi
