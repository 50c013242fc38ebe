# A private X session (Xvfb, openbox and a session bus) to drive and photograph
# Scrivlock's windows from the outside; shared by scripts/screenshot.sh and the tests.
# shellcheck shell=bash

XS_PIDS=()
XS_BUS_HOME=

# xs_start: starts Xvfb on a free display at XS_SCREEN (1280x1024 unless set), depth
# 24 and XS_DPI dots per inch (the server's default unless set), and openbox on it,
# and exports DISPLAY; and a session bus of its own (xs_bus).
XS_SCREEN=1280x1024
XS_DPI=
xs_start() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${XS_SCREEN}x24" ${XS_DPI:+-dpi "$XS_DPI"} -nolisten tcp 3>"$fifo" 2>/dev/null &
    XS_PIDS+=($!)
    local number
    read -r -t 10 number <"$fifo" || { rm -f "$fifo"; xs_fail "Xvfb did not start"; }
    rm -f "$fifo"
    export DISPLAY=:$number
    # The program under test runs on X11 with Qt's own dialogs, style and input, whatever the caller's desktop is.
    export QT_QPA_PLATFORM=xcb
    unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE WAYLAND_DISPLAY XDG_CURRENT_DESKTOP QT_IM_MODULE XMODIFIERS
    xs_bus
    # openbox runs its startup command once it manages windows; a window mapped
    # before then may never be shown.
    local ready
    ready=$(mktemp -u)
    openbox --startup "touch $ready" >/dev/null 2>&1 &
    XS_PIDS+=($!)
    xs_until 10 "openbox did not start" test -e "$ready"
    rm -f "$ready"
}

# xs_own_bus SCRIPT [ARGUMENT...]: runs SCRIPT again on a session bus of its own
# (dbus-run-session), which also starts the accessibility bus on demand; both keep
# their sockets in a runtime folder of their own, removed afterwards. Returns at
# once inside that run, where SCRIVLOCK_OWN_BUS is set; outside it, exits with the
# run's status.
xs_own_bus() {
    [ -z "${SCRIVLOCK_OWN_BUS:-}" ] || return 0
    local runtime status=0
    runtime=$(mktemp -d)
    XDG_RUNTIME_DIR=$runtime SCRIVLOCK_OWN_BUS=1 dbus-run-session -- "$@" || status=$?
    rm -rf "$runtime"
    exit "$status"
}

# xs_bus: a session bus of the session's own, unless the caller runs one of its own
# (SCRIVLOCK_OWN_BUS). Without one, libdbus would start a bus itself (with dbus-x11),
# which writes under the home, or reach the caller's desktop. What the bus starts
# on demand (the accessibility bus) keeps its files in a folder of the bus's own.
xs_bus() {
    [ -z "${SCRIVLOCK_OWN_BUS:-}" ] || return 0
    XS_BUS_HOME=$(mktemp -d)
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
        HOME="$XS_BUS_HOME" XDG_RUNTIME_DIR="$XS_BUS_HOME" \
        dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$fifo" >/dev/null 2>&1 &
    XS_PIDS+=($!)
    local address
    read -r -t 10 address <"$fifo" || { rm -f "$fifo"; xs_fail "the session bus did not start"; }
    rm -f "$fifo"
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# xs_stop: ends what xs_start and xs_launch started.
xs_stop() {
    local pid
    for pid in "${XS_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${XS_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    XS_PIDS=()
    if [ -n "$XS_BUS_HOME" ]; then
        rm -rf "$XS_BUS_HOME"
        XS_BUS_HOME=
    fi
}

# xs_step TEXT: names the step now under way, for the messages of failures.
XS_STEP=
xs_step() {
    XS_STEP=$1
    echo "-- $XS_STEP"
}

# XS_FAILURE_SHOT: where xs_fail saves a picture of the screen, when set.
XS_FAILURE_SHOT=
xs_fail() {
    echo "FAIL${XS_STEP:+ at \"$XS_STEP\"}: $*" >&2
    if [ -n "$XS_FAILURE_SHOT" ] && [ -n "${DISPLAY:-}" ]; then
        import -window root "$XS_FAILURE_SHOT" 2>/dev/null && echo "The screen then: $XS_FAILURE_SHOT" >&2
    fi
    exit 1
}

# xs_until SECONDS MESSAGE COMMAND...: runs COMMAND until it succeeds, or fails with MESSAGE.
xs_until() {
    local seconds=$1 message=$2
    shift 2
    xs_until_quiet "$seconds" "$@" || xs_fail "$message (waited ${seconds} s)"
}

# xs_until_quiet SECONDS COMMAND...: like xs_until, but returns false instead of failing.
xs_until_quiet() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# xs_window TITLE [SECONDS]: waits for a shown window with exactly this title and prints its id.
xs_window() {
    local title=$1 seconds=${2:-10}
    local pattern
    pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$"
    xs_until "$seconds" "no window titled \"$title\"" xdotool search --onlyvisible --name "$pattern"
    xdotool search --onlyvisible --name "$pattern" | head -n 1
}

# xs_gone WINDOW [SECONDS]: waits for the window to be hidden or destroyed.
xs_gone() {
    local window=$1 seconds=${2:-10}
    xs_until "$seconds" "window $window did not close" sh -c "! xwininfo -id $window 2>/dev/null | grep -q IsViewable"
}

# xs_client WINDOW: prints the client area's left, top, width and height on the screen.
xs_client() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

# xs_frame WINDOW: prints the outer left, top, width and height, title bar and border included.
xs_frame() {
    local x y w h left right top bottom
    read -r x y w h < <(xs_client "$1")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
    echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

# xs_shoot WINDOW FILE: saves a picture of the window with its frame, taken from the screen.
xs_shoot() {
    local x y w h
    read -r x y w h < <(xs_frame "$1")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

# xs_pixel FILE X Y: prints the colour of one pixel as "R G B".
xs_pixel() {
    convert "$1" -depth 8 -format "%[pixel:p{$2,$3}]" info: | sed 's/^[a-z]*(//; s/)$//; s/,/ /g'
}

# xs_click WINDOW X Y: clicks at a point of the window's client area, once the
# window has the focus.
xs_click() {
    xs_focus "$1"
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# xs_focus WINDOW: raises the window and gives it the keyboard focus. Input goes
# through the X server's test extension, as a user's does: programs ignore sent events.
xs_focus() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
}

# xs_type TEXT: types the text where the keyboard focus is.
xs_type() {
    xdotool type --delay 5 -- "$1"
}

# xs_keys KEY...: presses keys where the focus is, such as Return or ctrl+a.
xs_keys() {
    xdotool key --delay 20 "$@"
}
