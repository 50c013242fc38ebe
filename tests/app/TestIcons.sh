#!/usr/bin/env bash
# The icons in the checkout are what scripts/make-icon.sh makes of the drawing,
# pixel for pixel: a changed drawing whose images were not made again fails here.
# Usage: TestIcons.sh SOURCE_DIR
set -euo pipefail

source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$source_dir/scripts/make-icon.sh" "$work" >"$work/log" 2>&1 || {
    cat "$work/log" >&2
    echo "FAIL: scripts/make-icon.sh failed" >&2
    exit 1
}
status=0
for made in "$work"/*.png; do
    kept=$source_dir/appearance/icons/$(basename "$made")
    if [ ! -f "$kept" ]; then
        echo "FAIL: the checkout has no $(basename "$made")" >&2
        status=1
    elif ! differ=$(compare -metric AE "$made" "$kept" null: 2>&1) || [ "$differ" != 0 ]; then
        echo "FAIL: $(basename "$made") is not what scripts/make-icon.sh makes of the drawing ($differ pixels differ)" >&2
        status=1
    fi
done
cmp -s "$work/scrivlock-32.xpm" "$source_dir/appearance/icons/scrivlock-32.xpm" ||
    { echo "FAIL: scrivlock-32.xpm is not the 32 x 32 image" >&2; status=1; }
[ "$status" -ne 0 ] || echo "every icon is the drawing's: $(cd "$work" && ls -- *.png *.xpm | tr '\n' ' ')"
exit "$status"
