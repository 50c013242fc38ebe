#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the program, its
# desktop entry, its icons and its AppStream metadata land in the XDG places and
# that the entry is valid.
# Usage: TestInstall.sh BUILD_DIR
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

entry=$prefix/share/applications/scrivlock.desktop
[ -x "$prefix/bin/scrivlock" ] || fail "no program at bin/scrivlock"
[ -f "$entry" ] || fail "no desktop entry at share/applications/scrivlock.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
grep -qx 'Categories=Utility;Qt;' "$entry" || fail "the entry is not in the Utility and Qt categories"
grep -qx 'Exec=scrivlock' "$entry" || fail "the entry does not start scrivlock"
# A menu leaves the entry out where the program is gone.
grep -qx 'TryExec=scrivlock' "$entry" || fail "the entry does not try scrivlock"

icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 22 24 32 48 64 128 256; do
    image=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$image" ] || fail "no ${size}x${size} icon named $icon.png"
    [ "$(identify -format '%wx%h' "$image")" = "${size}x${size}" ] || fail "the ${size}x${size} icon is not $size x $size"
done
small=$prefix/share/icons/hicolor/32x32/apps/$icon.png
scalable=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
[ -f "$scalable" ] || fail "no scalable icon named $icon.svg"
colours=$(identify -format '%k' "$small")
[ "$colours" -le 16 ] || fail "the small icon has $colours colours, more than 16"
grep -q '<svg' "$scalable" || fail "the scalable icon is no SVG drawing"
metainfo=$prefix/share/metainfo/example.marrowby.scrivlock.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream metadata at share/metainfo/example.marrowby.scrivlock.metainfo.xml"
grep -q '<launchable type="desktop-id">scrivlock.desktop</launchable>' "$metainfo" ||
    fail "the AppStream metadata does not launch scrivlock.desktop"
! grep -qE '@[A-Z_]+@' "$metainfo" || fail "the AppStream metadata has a setting left unfilled"
echo "installed and valid under $prefix"
