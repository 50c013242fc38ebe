#!/usr/bin/env bash
# Scrivlock as a user meets it: the built program in its own X server with a
# window manager, driven only by keyboard and mouse through xdotool. Each step
# names itself and fails with a message when what it waits for does not happen.
# Usage: TestEndToEnd.sh PROGRAM CIPHERTOOL LINESBYQT SHOTS_DIR (pictures of the windows go there)
set -euo pipefail

program=$(realpath "$1")
ciphertool=$(realpath "$2")
linesbyqt=$(realpath "$3")
shots=$(realpath -m "$4")
source "$(dirname "$0")/../../scripts/xsession.sh"

for tool in Xvfb openbox xdotool xprop xwininfo import convert; do
    command -v "$tool" >/dev/null || xs_fail "$tool is missing: run scripts/test.sh, which installs it"
done

work=$(mktemp -d)
cleanup() {
    local status=$?
    xs_stop
    if [ "$status" -ne 0 ] && [ -s "$work/program.log" ]; then
        echo "The program's output:" >&2
        cat "$work/program.log" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# A command that fails outside the steps' own checks names itself, and where.
set -E
trap 'echo "FAIL${XS_STEP:+ at \"$XS_STEP\"}: line $LINENO: $BASH_COMMAND exited with $?" >&2' ERR
mkdir -p "$shots"
XS_FAILURE_SHOT=$shots/failure.png
rm -f "$XS_FAILURE_SHOT"

# At 96 dots per inch, which Qt takes on an X server that names no other, a pixel is 15 twips.
twips() {
    echo $(($1 / 15))
}

# The File and Help menus' places in the menu bar, and the items' places in their menus
# (separators are passed over by the arrow keys).
FileMenu=20
HelpMenu=58
declare -A Item=([sEncrypt]=1 [sDecrypt]=2 [sNew]=3 [sOpenText]=4 [sSaveText]=5 [sOpenKey]=6 [sSaveKey]=7
    [sMultiFilez]=8 [sExit]=9 [sDesc]=1 [sMethod]=2 [sAbout]=3)

# xdotool fails when it finds no window, or when one goes while it looks (a dialog
# closing): that counts what it found, not a failure of the test.
shown_windows() {
    { xdotool search --onlyvisible --class Scrivlock 2>/dev/null || true; } | wc -l
}

# shown_more_than N, shown_exactly N: how many windows of the program are shown.
shown_more_than() {
    [ "$(shown_windows)" -gt "$1" ]
}

shown_exactly() {
    [ "$(shown_windows)" -eq "$1" ]
}

# menus_shown N: exactly N of the program's menus are shown. A menu is a window that
# the window manager leaves alone (override-redirect), as its type is not always set.
menus_shown() {
    local window count=0
    for window in $({ xdotool search --onlyvisible --class Scrivlock 2>/dev/null || true; }); do
        if xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
            count=$((count + 1))
        fi
    done
    [ "$count" -eq "$1" ]
}

# shown_window_names: each shown window of the program as its id, title and size.
shown_window_names() {
    local window
    for window in $(xdotool search --onlyvisible --class Scrivlock 2>/dev/null); do
        printf '%s "%s" %s; ' "$window" "$(xdotool getwindowname "$window")" \
            "$(xwininfo -id "$window" | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w "x" h}')"
    done
}

# choose MENU_X ITEM: opens a menu of the main window with the mouse and picks the item
# with the arrow keys and Enter, as the items have no access letters.
choose() {
    # The menu of the step before may still be closing when this one opens.
    xs_until 5 "a menu stays open" menus_shown 0
    xs_focus "$main"
    xs_click "$main" "$1" 10
    xs_until 5 "the menu did not open" menus_shown 1
    local i
    for ((i = 0; i < Item[$2]; ++i)); do
        xs_keys Down
    done
    xs_keys Return
}

# caption_is TEXT: waits for the main window's caption to read TEXT.
caption_is() {
    xs_until_quiet 5 caption_reads "$1" ||
        xs_fail "the caption is \"$(xdotool getwindowname "$main")\", not \"$1\" (waited 5 s)"
}

caption_reads() {
    [ "$(xdotool getwindowname "$main")" = "$1" ]
}

# answer_box TITLE: waits for a message box with this title and closes it with Enter.
answer_box() {
    local box
    box=$(xs_window "$1")
    xs_focus "$box"
    xs_keys Return
    xs_gone "$box"
}

# near R G B EXPECTED_R EXPECTED_G EXPECTED_B: true when each component is within 4.
near() {
    local d
    for d in $(($1 - $4)) $(($2 - $5)) $(($3 - $6)); do
        [ "${d#-}" -le 4 ] || return 1
    done
}

# check_gradient SHOT X TOP BOTTOM: cyan at the client area's top row, blue at its bottom row.
check_gradient() {
    local colour
    colour=$(xs_pixel "$1" "$2" "$3")
    # shellcheck disable=SC2086
    near $colour 0 255 255 || xs_fail "the top row of the background is $colour, not cyan"
    colour=$(xs_pixel "$1" "$2" "$4")
    # shellcheck disable=SC2086
    near $colour 0 0 255 || xs_fail "the bottom row of the background is $colour, not blue"
}

# fixed_size WINDOW: the window asks the window manager for a fixed size and for
# no minimize or maximize button (openbox shows the buttons all the same).
fixed_size() {
    local hints smallest largest
    hints=$(xprop -id "$1" WM_NORMAL_HINTS)
    smallest=$(sed -n 's/.*minimum size: //p' <<<"$hints")
    largest=$(sed -n 's/.*maximum size: //p' <<<"$hints")
    [ -n "$smallest" ] && [ "$smallest" = "$largest" ] || xs_fail "the window can be resized"
    local flags functions decorations rest
    read -r flags functions decorations rest < <(xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
    # Motif's hints: functions 0x08 minimize, 0x10 maximize; decorations 0x01 all, 0x20 and 0x40 the buttons.
    [ $((flags & 3)) -eq 3 ] && [ $((functions & 0x19)) -eq 0 ] && [ $((decorations & 0x61)) -eq 0 ] ||
        xs_fail "the window asks for a minimize or maximize button ($flags $functions $decorations)"
}

# shoot WINDOW NAME: takes the picture of the window into the shots folder and prints its path.
shoot() {
    sleep 0.3 # the last repaint reaches the screen
    xs_shoot "$1" "$shots/$2.png"
    echo "$shots/$2.png"
}

# centred_on WINDOW X [Y]: the window's outer centre, frame included, lies at X
# (and Y) within a pixel. The window is placed again once the window manager has
# framed it, so give that a moment.
centred_on() {
    local x y w h try
    for try in $(seq 20); do
        read -r x y w h < <(xs_frame "$1")
        centred "$x" "$w" "$2" && { [ -z "${3:-}" ] || centred "$y" "$h" "$3"; } && return 0
        sleep 0.1
    done
    xs_fail "the window's centre is at $((x + w / 2)), $((y + h / 2)), not ${2}${3:+, $3}"
}

# centred START SIZE MIDDLE: START + SIZE / 2 lies within 1 of MIDDLE.
centred() {
    local d=$(($1 + $2 / 2 - $3))
    [ "${d#-}" -le 1 ]
}

key='Ann & Bo 1913'
# Two lines, with Enter between them, which puts CR LF into the text area.
lines=('Dear Ann,' 'the garden gate, at noon.')
typed=$'Dear Ann,\r\nthe garden gate, at noon.'

xs_start
cd "$work"

# Stand-ins for the desktop's programs, found first on PATH: a system information
# viewer, and the opener that Qt hands web addresses to. Each notes its arguments.
mkdir "$work/bin"
for stand_in in hardinfo xdg-open; do
    printf '#!/bin/sh\necho "$@" > "%s/%s.args"\n' "$work" "$stand_in" >"$work/bin/$stand_in"
    chmod +x "$work/bin/$stand_in"
done

# A fresh home and fresh XDG folders: the program may write nothing there.
home=$work/home
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/state" "$home/runtime"
chmod 700 "$home/runtime"
fresh_home=(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
    XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime")
# home_listing: every entry under the home with its size, time and mode.
home_listing() {
    find "$home" -printf '%p %s %T@ %m\n' | sort
}
home_listing >"$work/home.before"

xs_step "start the program"
# In a UTF-8 locale, as nearly every Linux desktop is, whatever the caller's.
env "${fresh_home[@]}" PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 "$program" >"$work/program.log" 2>&1 &
pid=$!
XS_PIDS+=("$pid")
main=$(xs_window Scrivlock 20)

xs_step "the running program allows no core file"
grep -Eq '^Max core file size +0 +0 ' "/proc/$pid/limits" || xs_fail "$(grep core "/proc/$pid/limits")"

xs_step "the main window at the top centre, at its fixed size, with the program's icon"
read -r fx fy _ _ < <(xs_frame "$main")
[ "$fy" -eq 0 ] || xs_fail "the window's top edge is at $fy, not at the screen's top"
centred_on "$main" 640
read -r cx cy cw ch < <(xs_client "$main")
[ "$cw" -eq "$(twips 7530)" ] || xs_fail "the client area is $cw pixels wide, not $(twips 7530)"
menubar=$((ch - $(twips 2925)))
[ "$menubar" -gt 10 ] || xs_fail "the client area is $ch pixels high: no room for the menu bar and 2925 twips"
xprop -id "$main" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || xs_fail "the window carries no 32 x 32 icon"
fixed_size "$main"

xs_step "the menus have no access letters: Alt+F and Alt+H open nothing"
xs_focus "$main"
xs_keys alt+f alt+h
sleep 0.3
[ "$(shown_windows)" -eq 1 ] || xs_fail "a menu opened"
xs_keys ctrl+a BackSpace # the key field took the letters as typed ones

xs_step "F10, and Alt pressed alone, open the File menu; Escape leaves it for the key field"
for keys in F10 alt; do
    xs_focus "$main"
    xs_keys "$keys"
    xs_until 5 "$keys opened no menu" shown_more_than 1
    xs_keys Escape
    xs_until 5 "Escape did not close the menu" shown_exactly 1
done

xs_step "Encrypt with an empty key field shows an Error box"
choose $FileMenu sEncrypt
answer_box Error

xs_step "type a key into the key field, which has the focus"
xs_focus "$main"
xs_type "$key"

xs_step "Encrypt with an empty text area shows an Error box"
choose $FileMenu sEncrypt
answer_box Error

xs_step "type a text into the text area"
xs_click "$main" 100 $((menubar + $(twips 1200)))
xs_type "${lines[0]}"
xs_keys Return
xs_type "${lines[1]}"

xs_step "the main window's background runs from cyan to blue"
shot=$(shoot "$main" main-window)
check_gradient "$shot" $((cx - fx + 3)) $((cy - fy + menubar)) $((cy - fy + ch - 1))

xs_step "Help shows its Description and Encryption Method boxes"
choose $HelpMenu sDesc
answer_box Description
choose $HelpMenu sMethod
answer_box "Encryption/Decryption Method"

# save_text NAME: chooses Save Text and saves into the work folder under NAME.
save_text() {
    choose $FileMenu sSaveText
    in_file_dialog "Save As" "$work/$1"
}

# in_file_dialog TITLE PATH: types the path into the file dialog's name field and presses Enter.
in_file_dialog() {
    local dialog
    dialog=$(xs_window "$1")
    xs_focus "$dialog"
    xs_type "$2"
    xs_keys Return
    xs_gone "$dialog"
    # Nothing of the dialog stays behind, such as its list of completions, which
    # would take the next click.
    if ! xs_until_quiet 2 shown_exactly 1; then
        xs_fail "a window stays on the screen after the file dialog closed: $(shown_window_names)"
    fi
}

# holds FILE: the file holds exactly the bytes of $work/expected.
holds() {
    cmp -s "$work/expected" "$1"
}

xs_step "Encrypt, then Save Text through the Save As dialog writes the enciphered text"
choose $FileMenu sEncrypt
save_text secret.txt
printf '%s' "$typed" | "$ciphertool" encrypt "$key" >"$work/expected"
xs_until 5 "secret.txt does not hold the enciphered text" holds "$work/secret.txt"
caption_is Scrivlock

xs_step "New clears the key field and the text area"
choose $FileMenu sNew
caption_is Scrivlock
choose $FileMenu sEncrypt
answer_box Error

xs_step "Open Text of the saved file through the Open dialog"
choose $FileMenu sOpenText
in_file_dialog Open "$work/secret.txt"
caption_is "Scrivlock - $work/secret.txt"

xs_step "type the key again and Decrypt; Save Text writes the typed text"
xs_click "$main" "$(twips 2000)" $((menubar + $(twips 260)))
xs_type "$key"
choose $FileMenu sDecrypt
save_text plain.txt
printf '%s' "$typed" >"$work/expected"
xs_until 5 "plain.txt does not hold the typed text, CR LF included" holds "$work/plain.txt"
caption_is Scrivlock

# cancel_dialog COMMAND TITLE: chooses the command and closes its file dialog with Escape.
cancel_dialog() {
    choose $FileMenu "$1"
    local dialog
    dialog=$(xs_window "$2")
    xs_focus "$dialog"
    xs_keys Escape
    xs_gone "$dialog"
}

xs_step "Escape closes each file dialog, and nothing changes"
work_listing() {
    ls -l --time-style=+%s.%N --ignore=program.log "$work"
}
before=$(work_listing)
cancel_dialog sOpenText Open
cancel_dialog sSaveText "Save As"
cancel_dialog sOpenKey Open
cancel_dialog sSaveKey "Save As"
caption_is Scrivlock
[ "$(work_listing)" = "$before" ] || xs_fail "a file was written"

xs_step "Save Key writes the key into a file for its owner alone; Open Key loads it"
choose $FileMenu sSaveKey
in_file_dialog "Save As" "$work/secret.key"
printf '%s' "$key" >"$work/expected"
xs_until 5 "secret.key does not hold the key" holds "$work/secret.key"
[ "$(stat -c %a "$work/secret.key")" = 600 ] || xs_fail "the key file has mode $(stat -c %a "$work/secret.key")"
choose $FileMenu sOpenKey
in_file_dialog Open "$work/secret.key"

# A note of several scripts as the system's other programs write it: UTF-8, with LF line ends
# (the fifth line's e carries a combining acute).
printf '%s\n' 'Grüße aus Köln — “quoted”, привет мир' 'مرحبا بالعالم، السلام عليكم' 'Hello שלום 2024 world עולם!' \
    'नमस्ते दुनिया, हिन्दी' 'ภาษาไทย น้ำ ที่นี่' 'café, Tiếng Việt' '漢字と仮名、한국어 中文 👋🏽 👍🏿' \
    'ქართული ሰላም ᏣᎳᎩ' >"$work/scripts.txt"

# text_area_as_qt_draws NAME: the text area in a picture of the main window shows the lines of
# scripts.txt as Qt lays them out; the two stand side by side in the shots folder under NAME.
text_area_as_qt_draws() {
    # Without the caret, which the key field then holds.
    xs_click "$main" "$(twips 2000)" $((menubar + $(twips 260)))
    if ! xs_until_quiet 10 shows_as_qt "$1"; then
        cat "$work/lines.log" >&2
        xs_fail "the text area does not show the lines as Qt draws them: see $shots/$1.png"
    fi
}

# shows_as_qt NAME: one try of it, once the screen has the last repaint.
shows_as_qt() {
    local shot
    shot=$(shoot "$main" "$1-window")
    "$linesbyqt" "$shot" $((cx - fx + $(twips 120))) $((cy - fy + menubar + $(twips 480))) "$(twips 7335)" \
        "$(twips 2295)" "$work/scripts.txt" "$shots/$1.png" 2>"$work/lines.log"
}

xs_step "Open Text of a UTF-8 file of several scripts shows each line as Qt lays it out"
choose $FileMenu sOpenText
in_file_dialog Open "$work/scripts.txt"
caption_is "Scrivlock - $work/scripts.txt"
text_area_as_qt_draws scripts-opened

xs_step "Encrypt and Save Text write the file's bytes enciphered"
choose $FileMenu sEncrypt
save_text scripts.secret
"$ciphertool" encrypt "$key" <"$work/scripts.txt" >"$work/expected"
xs_until 5 "scripts.secret does not hold the file enciphered" holds "$work/scripts.secret"

xs_step "Open Text of the enciphered file and Decrypt show the lines again; Save Text writes every byte of the file"
choose $FileMenu sOpenText
in_file_dialog Open "$work/scripts.secret"
caption_is "Scrivlock - $work/scripts.secret"
choose $FileMenu sDecrypt
text_area_as_qt_draws scripts-deciphered
save_text scripts.txt.again
cp "$work/scripts.txt" "$work/expected"
xs_until 5 "scripts.txt.again does not hold the bytes of scripts.txt" holds "$work/scripts.txt.again"

# A folder of text files for the batch window, beside a file that is no text file.
# The originals stay in a folder of their own to compare with.
mkdir "$work/letters" "$work/originals"
printf 'To the printer:\r\nset it in ten point.' >"$work/originals/first.txt"
printf '%s' "$(printf '%b' "$(printf '\\%03o' $(seq 1 255))")" >"$work/originals/every byte.txt"
printf 'Shouting.\n' >"$work/originals/LOUD.TXT"
cp "$work/originals/"* "$work/letters/"
printf 'not a text file' >"$work/letters/notes.md"
letters=("first.txt" "every byte.txt" "LOUD.TXT")

# letters_are DIRECTION: every text file of the folder holds its original enciphered
# (encrypt) or the original itself (original), and the other file is untouched.
letters_are() {
    local name
    for name in "${letters[@]}"; do
        if [ "$1" = encrypt ]; then
            "$ciphertool" encrypt "$key" <"$work/originals/$name" >"$work/expected"
        else
            cp "$work/originals/$name" "$work/expected"
        fi
        cmp -s "$work/expected" "$work/letters/$name" || return 1
    done
    [ "$(cat "$work/letters/notes.md")" = "not a text file" ]
}

xs_step "Multi Files opens the batch window, centred on the screen, at its fixed size"
choose $FileMenu sMultiFilez
multi=$(xs_window "Batch Conversion")
centred_on "$multi" 640 512
read -r mx my mw mh < <(xs_client "$multi")
[ "$mw $mh" = "$(twips 4605) $(twips 3075)" ] || xs_fail "the client area is $mw x $mh, not $(twips 4605) x $(twips 3075)"
xprop -id "$multi" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || xs_fail "the batch window carries no 32 x 32 icon"
fixed_size "$multi"

xs_step "go to the folder of text files in the folder list, which has the focus"
xs_focus "$multi"
xs_type letters
xs_keys Return

xs_step "the batch window's background runs from cyan to blue"
shot=$(shoot "$multi" batch-window)
read -r bx by _ _ < <(xs_frame "$multi")
check_gradient "$shot" $((mx - bx + 3)) $((my - by)) $((my - by + mh - 1))

xs_step "Encrypt enciphers every text file of the folder in place"
xs_click "$multi" "$(twips $((120 + 975 / 2)))" "$(twips $((2400 + 255 / 2)))"
xs_until 10 "the files do not hold their enciphered texts" letters_are encrypt

xs_step "Decrypt gives every text file back its text"
xs_click "$multi" "$(twips $((1200 + 975 / 2)))" "$(twips $((2400 + 255 / 2)))"
xs_until 10 "the files do not hold their original texts" letters_are original

xs_step "closing the batch window leaves the main window"
xs_focus "$multi"
xs_keys alt+F4
xs_gone "$multi"
xwininfo -id "$main" | grep -q IsViewable || xs_fail "the main window closed too"

# open_about: opens the About box from the Help menu and prints its window.
open_about() {
    choose $HelpMenu sAbout
    xs_window "About Scrivlock 1.0"
}

xs_step "Help, About opens the About box at its stored place, a modal dialog of the main window"
about=$(open_about)
read -r ax ay aw ah < <(xs_client "$about")
[ "$ax $ay" = "$(twips 2340) $(twips 1935)" ] || xs_fail "the client area is at $ax, $ay, not at 2340, 1935 twips"
[ "$aw $ah" = "$(twips 5730) $(twips 2610)" ] || xs_fail "the client area is $aw x $ah pixels, not 5730 x 2610 twips"
xprop -id "$about" WM_TRANSIENT_FOR | grep -q "$(printf '%#x' "$main")\$" || xs_fail "the box does not belong to the main window"
xprop -id "$about" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || xs_fail "the box is no dialog"
xprop -id "$about" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL || xs_fail "the box is not modal"
xprop -id "$about" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || xs_fail "the box carries no 32 x 32 icon"
shoot "$about" about-box >/dev/null

xs_step "Enter closes the About box"
xs_focus "$about"
xs_keys Return
xs_gone "$about"

xs_step "Alt+S starts the system information viewer found on PATH; the box stays open"
about=$(open_about)
xs_focus "$about"
xs_keys alt+s
xs_until 5 "the viewer did not start" test -s "$work/hardinfo.args"
xwininfo -id "$about" | grep -q IsViewable || xs_fail "the About box closed"

xs_step "Visit hands the maker's web page to the desktop's opener"
xs_click "$about" "$(twips $((480 + 1935 / 2)))" "$(twips $((2160 + 375 / 2)))"
xs_until 5 "nothing was handed to the opener" test -s "$work/xdg-open.args"
opened=$(cat "$work/xdg-open.args")
[ "$opened" = "${SCRIVLOCK_WEB_PAGE:-$opened}" ] || xs_fail "the opener got \"$opened\", not \"$SCRIVLOCK_WEB_PAGE\""

xs_step "Escape closes the About box"
xs_focus "$about"
xs_keys Escape
xs_gone "$about"

xs_step "closing the main window ends the program"
xs_focus "$main"
xs_keys alt+F4
xs_until 10 "the program is still running" sh -c "! kill -0 $pid"
wait "$pid" || xs_fail "the program ended with status $?"

xs_step "the key never reached the program's output"
if grep -qF "$key" "$work/program.log"; then
    xs_fail "the key stands in the program's output"
fi

xs_step "nothing under the home or the XDG folders is new or changed"
home_listing >"$work/home.after"
diff "$work/home.before" "$work/home.after" >&2 || xs_fail "the program wrote under the home"

# Only where the system writes core files into the crashed program's folder can
# the test see one; elsewhere the limit checked above must do.
if [[ "$(cat /proc/sys/kernel/core_pattern)" != [/\|]* ]]; then
    xs_step "a crash leaves no core file"
    mkdir "$work/crash"
    (cd "$work/crash" && ulimit -c unlimited 2>/dev/null; exec env "${fresh_home[@]}" "$program") >/dev/null 2>&1 &
    crash=$!
    XS_PIDS+=("$crash")
    xs_window Scrivlock 20 >/dev/null
    kill -SEGV "$crash"
    wait "$crash" || true
    [ -z "$(ls -A "$work/crash")" ] || xs_fail "the crash left $(ls -A "$work/crash")"
fi
echo "PASS"
