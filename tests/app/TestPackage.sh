#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it as a user's
# system would take it: its file list and its control fields, its icons, its
# manual page and its debugging symbols, lintian, the AppStream metadata and
# the desktop entry; then installs it into a throwaway
# root with dpkg, finds every file in place, the icon and desktop caches'
# triggers pulled and the installed program starting under Xvfb; upgrades it to
# a later version, and removes it again, leaving nothing behind.
# Usage: TestPackage.sh SOURCE_DIR VERSION
# Exits with 77 (skipped) where the packaging tools are missing.
set -euo pipefail

source_dir=$(realpath "$1")
version=$2
source "$source_dir/scripts/common.sh"
source "$source_dir/scripts/xsession.sh"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

missing=()
for package in "${BUILD_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}" xvfb openbox xdotool imagemagick desktop-file-utils \
    dbus-daemon; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: the package cannot be built and checked here, for want of: ${missing[*]}"
    echo "scripts/test.sh installs them when run as root or with sudo; or: apt-get install ${missing[*]}"
    exit 77
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v fakeroot >/dev/null || {
        echo "SKIP: installing into a throwaway root needs root or fakeroot (apt-get install fakeroot)"
        exit 77
    }
    as_root=(fakeroot)
fi

work=$(mktemp -d)
cleanup() {
    xs_stop
    rm -rf "$work"
}
trap cleanup EXIT

echo "-- build the package"
arch=$(dpkg --print-architecture)
deb=$work/out/scrivlock_${version}_${arch}.deb
dbgsym=$work/out/scrivlock-dbgsym_${version}_${arch}.deb
SCRIVLOCK_BUILD_DIR=$work/build "$source_dir/scripts/package.sh" "$work/out" >"$work/package.log" 2>&1 || {
    tail -n 40 "$work/package.log" >&2
    fail "scripts/package.sh failed"
}
# The package, its debugging symbols and the records of the build that made them.
built=$(cd "$work/out" && ls | tr '\n' ' ')
[ "$built" = "scrivlock-dbgsym_${version}_${arch}.deb scrivlock_${version}_${arch}.buildinfo \
scrivlock_${version}_${arch}.changes scrivlock_${version}_${arch}.deb " ] || fail "the build left: $built"
# Built without addresses of its own, the package says so, loudly.
grep -q '^WARNING: this package gives the placeholder addresses' "$work/package.log" ||
    fail "the build did not warn of the placeholder addresses"

echo "-- its files"
metainfo=usr/share/metainfo/example.marrowby.scrivlock.metainfo.xml
expected="-rwxr-xr-x root/root usr/bin/scrivlock
-rw-r--r-- root/root usr/share/applications/scrivlock.desktop
-rw-r--r-- root/root usr/share/doc/scrivlock/README.md.gz
-rw-r--r-- root/root usr/share/doc/scrivlock/changelog.gz
-rw-r--r-- root/root usr/share/doc/scrivlock/copyright
-rw-r--r-- root/root usr/share/icons/hicolor/128x128/apps/scrivlock.png
-rw-r--r-- root/root usr/share/icons/hicolor/16x16/apps/scrivlock.png
-rw-r--r-- root/root usr/share/icons/hicolor/22x22/apps/scrivlock.png
-rw-r--r-- root/root usr/share/icons/hicolor/24x24/apps/scrivlock.png
-rw-r--r-- root/root usr/share/icons/hicolor/256x256/apps/scrivlock.png
-rw-r--r-- root/root usr/share/icons/hicolor/32x32/apps/scrivlock.png
-rw-r--r-- root/root usr/share/icons/hicolor/48x48/apps/scrivlock.png
-rw-r--r-- root/root usr/share/icons/hicolor/64x64/apps/scrivlock.png
-rw-r--r-- root/root usr/share/icons/hicolor/scalable/apps/scrivlock.svg
-rw-r--r-- root/root usr/share/man/man1/scrivlock.1.gz
-rw-r--r-- root/root $metainfo"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $1, $2, $6}' | sort -k 3)
[ "$files" = "$expected" ] || fail "the package holds other files than it should:
$(diff <(echo "$expected") <(echo "$files") || true)"

echo "-- its control fields"
field() {
    dpkg-deb --field "$deb" "$1"
}
[ "$(field Package)" = scrivlock ] || fail "the package is called $(field Package)"
[ "$(field Version)" = "$version" ] || fail "the package's version $(field Version) is not the program's, $version"
[ "$(field Architecture)" = "$arch" ] || fail "the package is for $(field Architecture), not $arch"
[[ "$(field Maintainer)" == "Marrowby Designs <"*">" ]] || fail "the maintainer is $(field Maintainer)"
[ "$(field Section)" = utils ] || fail "the section is $(field Section)"
[ -n "$(field Homepage)" ] || fail "no Homepage field"
[[ "$(field Description)" == "encipher and decipher plain text with a key of your own"* ]] ||
    fail "the description is: $(field Description)"
depends=$(field Depends)
# Shared libraries with the least versions that dpkg-shlibdeps found in the
# binary; Qt's platform plugins and the fonts are loaded at run time, named by hand.
for dependency in 'libc6 (>= ' 'libstdc++6 (>= ' 'libqt6core6 (>= ' 'libqt6gui6 (>= ' 'libqt6widgets6 (>= ' \
    qt6-qpa-plugins fonts-symbola 'fonts-liberation | fonts-liberation2'; do
    [[ ", $depends," == *", $dependency"* ]] || fail "the package does not depend on $dependency: $depends"
done
# The face of the menus where the desktop names none, as in the README's pictures, Noto's
# faces for the scripts of UTF-8 texts that the others lack, and Qt's Wayland platform,
# so that the program is a Wayland client on a Wayland desktop.
recommends="fonts-dejavu-core, fonts-noto-cjk, fonts-noto-core, qt6-wayland"
[ "$(field Recommends)" = "$recommends" ] || fail "the package recommends $(field Recommends), not $recommends"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep . | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "the control archive holds more than control and md5sums: $control"

echo "-- the versions agree"
changelog_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "debian/changelog is at $changelog_version, the program at $version"
release=$(grep -o '<release version="[^"]*"' "$source_dir/share/metainfo/example.marrowby.scrivlock.metainfo.xml.in" |
    head -n 1 | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "the AppStream metadata's newest release is $release, the program is at $version"

echo "-- its debugging symbols"
[ "$(dpkg-deb --field "$dbgsym" Depends)" = "scrivlock (= $version)" ] ||
    fail "the symbols' package depends on $(dpkg-deb --field "$dbgsym" Depends)"
mkdir "$work/tree" "$work/symbols"
dpkg-deb --extract "$deb" "$work/tree"
dpkg-deb --extract "$dbgsym" "$work/symbols"
id=$(readelf --notes "$work/tree/usr/bin/scrivlock" | sed -n 's/^ *Build ID: //p')
[ -n "$id" ] || fail "the program has no build id"
[ -f "$work/symbols/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
    fail "the symbols' package has none for the program's build id $id"

echo "-- its icons"
for size in 16 22 24 32 48 64 128 256; do
    image=$work/tree/usr/share/icons/hicolor/${size}x${size}/apps/scrivlock.png
    [ "$(identify -format '%wx%h' "$image")" = "${size}x${size}" ] ||
        fail "the ${size}x${size} icon is $(identify -format '%wx%h' "$image")"
done

echo "-- its manual page"
manual=$(zcat "$work/tree/usr/share/man/man1/scrivlock.1.gz")
sections=$(sed -n 's/^\.SH //p' <<<"$manual" | tr -d '"' | tr '\n' ' ')
[ "$sections" = "NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES NOTES AUTHOR " ] ||
    fail "the manual page's sections are: $sections"
section() {
    sed -n "/^\.SH \"\\?$1\"\\?\$/,/^\.SH /p" <<<"$manual"
}
for variable in LC_ALL LC_CTYPE LANG XDG_STATE_HOME; do
    section ENVIRONMENT | grep -q "$variable" || fail "the manual page's ENVIRONMENT does not name $variable"
done
section FILES | grep -qF '$XDG_STATE_HOME/scrivlock/recovery/' || fail "the manual page's FILES has no recovery folder"
# The page follows the locale; none is the only one.
section DESCRIPTION | grep -q 'windows-1251' || fail "the manual page names one code page alone"

echo "-- lintian"
# Every tag, of each package and of the build's records.
lintian --info --display-experimental --pedantic "$work/out/scrivlock_${version}_${arch}.changes" >"$work/lintian.txt" 2>&1 ||
    fail "lintian failed: $(cat "$work/lintian.txt")"
tags=$(grep -v 'running with root privileges' "$work/lintian.txt" || true)
[ -z "$tags" ] || fail "lintian finds: $tags"
echo "no tags, not even pedantic or experimental ones"

echo "-- AppStream metadata and desktop entry"
appstreamcli validate-tree --no-net --pedantic "$work/tree" >"$work/appstream.txt" 2>&1 || {
    cat "$work/appstream.txt" >&2
    fail "appstreamcli validate-tree refuses the package's files"
}
cat "$work/appstream.txt"
# The one hint left: the id's top-level domain, .example, is no real one; the
# maker has no domain of its own yet (see the README's "Install").
issues=$(grep -E '^ *[EWIP]: ' "$work/appstream.txt" | grep -v ' cid-maybe-not-rdns ' || true)
[ -z "$issues" ] || fail "appstreamcli validate finds: $issues"
grep -q '<url type="bugtracker">https://' "$work/tree/$metainfo" || fail "the metadata names no bug tracker"
# Each release says what it brought.
releases=$(grep -c '<release ' "$work/tree/$metainfo")
described=$(sed -n '/<release /,/<\/release>/p' "$work/tree/$metainfo" | grep -c '<description>')
[ "$releases" -gt 0 ] && [ "$described" -eq "$releases" ] || fail "of $releases releases, $described are described"
desktop-file-validate "$work/tree/usr/share/applications/scrivlock.desktop" || fail "desktop-file-validate refuses the entry"
# The screenshots are the README's pictures, at their sizes.
shots=$(grep -o '<image type="source" width="[0-9]*" height="[0-9]*">[^<]*' "$work/tree/$metainfo" |
    sed 's/.*width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)/\1x\2 \3/')
[ "$(wc -l <<<"$shots")" -eq 3 ] || fail "the metadata has not three screenshots: $shots"
while read -r size url; do
    [[ "$url" == https://* ]] || fail "the screenshot address $url is not https"
    picture=$source_dir/docs/images/$(basename "$url")
    [ -f "$picture" ] || fail "the screenshot $url is none of docs/images/"
    [ "$(identify -format '%wx%h' "$picture")" = "$size" ] || fail "$picture is not $size, as the metadata says"
done <<<"$shots"

echo "-- install into a throwaway root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# Maintainer scripts run outside the root (which has no shell to chroot into);
# only the witness below has any. The system's dependencies stand in for the
# root's.
in_root() {
    "${as_root[@]}" dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-depends "$@" \
        >"$work/dpkg.log" 2>&1 || {
        cat "$work/dpkg.log" >&2
        return 1
    }
}
listing() {
    (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort)
}
before=$(listing)

# A witness of the triggers: it takes an interest in the same folders as
# Debian's desktop-file-utils, hicolor-icon-theme and man-db, whose triggers
# refresh the desktop entries' cache, the icon cache and the manual's index,
# and notes each time they are pulled.
witness=$work/witness
mkdir -p "$witness/DEBIAN"
cat >"$witness/DEBIAN/control" <<EOF
Package: trigger-witness
Version: 1
Architecture: all
Maintainer: Scrivlock's tests <tests@marrowby.example>
Description: notes the triggers that other packages pull
EOF
printf 'interest-noawait %s\n' /usr/share/applications /usr/share/icons/hicolor /usr/share/man \
    >"$witness/DEBIAN/triggers"
cat >"$witness/DEBIAN/postinst" <<'EOF'
#!/bin/sh
if [ "$1" = triggered ]; then
    for folder in $2; do echo "$folder"; done >>"$DPKG_ROOT/var/triggered"
fi
EOF
chmod 755 "$witness/DEBIAN/postinst"
dpkg-deb --root-owner-group --build "$witness" "$work/witness.deb" >/dev/null
in_root --install "$work/witness.deb"

pulled() {
    sort -u "$root/var/triggered" 2>/dev/null | tr '\n' ' '
    rm -f "$root/var/triggered"
}
in_root --install "$deb" || fail "dpkg cannot install the package"
[ "$(pulled)" = "/usr/share/applications /usr/share/icons/hicolor /usr/share/man " ] ||
    fail "installing did not pull the triggers of the desktop entries, the icons and the manual"
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' scrivlock)
[ "$status" = "install ok installed $version" ] || fail "dpkg says of the package: $status"
while read -r _ _ path; do
    [ -f "$root/$path" ] || fail "$path is not in place"
done <<<"$files"
in_root --verify scrivlock || fail "dpkg --verify finds files changed"
[ "$(ldd "$root/usr/bin/scrivlock" | grep -c 'not found')" -eq 0 ] || fail "libraries missing: $(ldd "$root/usr/bin/scrivlock")"

echo "-- the installed program starts"
xs_start
"$root/usr/bin/scrivlock" >"$work/program.log" 2>&1 &
XS_PIDS+=($!)
xs_until_quiet 20 xdotool search --onlyvisible --name '^Scrivlock$' || {
    cat "$work/program.log" >&2
    fail "the installed program shows no window"
}
xs_stop

echo "-- upgrade it"
# The same package under a later version, as the next release would come.
next=$version+1
dpkg-deb --raw-extract "$deb" "$work/next"
sed -i "s/^Version: .*/Version: $next/" "$work/next/DEBIAN/control"
"${as_root[@]}" dpkg-deb --root-owner-group --build "$work/next" "$work/next.deb" >/dev/null
in_root --install "$work/next.deb" || fail "dpkg cannot upgrade the package"
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' scrivlock)
[ "$status" = "install ok installed $next" ] || fail "after the upgrade dpkg says of the package: $status"
in_root --verify scrivlock || fail "dpkg --verify finds files changed after the upgrade"
pulled >/dev/null

echo "-- remove it"
in_root --purge scrivlock || fail "dpkg cannot remove the package"
[ "$(pulled)" = "/usr/share/applications /usr/share/icons/hicolor /usr/share/man " ] ||
    fail "removing did not pull the triggers of the desktop entries, the icons and the manual"
in_root --purge trigger-witness
[ "$(listing)" = "$before" ] || fail "removing the package leaves behind:
$(diff <(echo "$before") <(listing) || true)"
leftovers=$(find "$root/var/lib/dpkg" -name 'scrivlock*')
[ -z "$leftovers" ] || fail "dpkg keeps records of the package: $leftovers"
grep -q '^Package: scrivlock$' "$root/var/lib/dpkg/status" && fail "dpkg's status still names the package"

echo "built, checked, installed and removed: $(basename "$deb")"
