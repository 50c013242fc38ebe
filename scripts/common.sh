# Shared by the scripts: finds the project and installs what is missing.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${SCRIVLOCK_BUILD_DIR:-$ROOT/build}

# What building the program needs on Debian 12, and the fonts that it and its tests
# show text in: Noto for the scripts that Liberation, DejaVu and Symbola lack.
BUILD_PACKAGES=(cmake g++ make qt6-base-dev libgl-dev libicu-dev fonts-liberation fonts-dejavu-core fonts-symbola
    fonts-noto-core fonts-noto-cjk)
# What the tests need besides: a real X server, a window manager, input and screenshots;
# ACLs, extended attributes, test users and dropping to them; a headless Wayland compositor
# with Qt's Wayland platform; the accessibility bus and a client of it, on a session bus of
# their own; Qt's private headers, to switch its accessibility on in a widget test;
# GNOME's and KDE's compositors; the renderer of the drawing that the icons are made from;
# Orca, the screen reader.
TEST_PACKAGES=(xvfb xauth openbox xdotool x11-utils imagemagick desktop-file-utils libqscintilla2-qt6-dev acl attr passwd util-linux
    qt6-wayland weston at-spi2-core python3-pyatspi dbus-daemon qt6-base-private-dev mutter kwin-wayland librsvg2-bin orca)
# What building and checking the Debian package needs besides: Debian's build tools
# (dpkg-buildpackage, debhelper), lintian and the AppStream validator.
PACKAGING_PACKAGES=(build-essential dpkg-dev debhelper lintian appstream)

# install_missing PACKAGE...: installs those not yet installed, as root, through
# sudo, or else says what to install and fails.
install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local run=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            run=(sudo)
        else
            echo "Please install these packages, then run this again:" >&2
            echo "  apt-get install ${missing[*]}" >&2
            return 1
        fi
    fi
    "${run[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build [CMAKE ARGS...]
configure_and_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}
