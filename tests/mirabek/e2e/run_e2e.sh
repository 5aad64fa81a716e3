#!/usr/bin/env bash
# End-to-end test of Mirabek on a private X server with real key events.
# Usage: run_e2e.sh MIRABEK
set -uo pipefail

mirabek=$1
required_tools="xclip"
source "$(dirname "$0")/../../support/e2e-lib.sh"

export XDG_CONFIG_HOME="$work/config"
export XDG_STATE_HOME="$work/state"
ini="$XDG_CONFIG_HOME/Kestrino/Mirabek/mirabek.ini"

# The visible top-level window of the process whose name matches.
window_named() {  # window_named PID PATTERN
    xdotool search --all --maxdepth 1 --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1
}
shown() { [ -n "$(window_named "$1" "$2")" ]; }
gone() { [ -z "$(window_named "$1" "$2")" ]; }
focus() {  # focus PID PATTERN: gives the keyboard to that window
    local window
    window=$(window_named "$1" "$2")
    xdotool windowfocus --sync "$window" 2>/dev/null
}
window_count() { xdotool search --all --maxdepth 1 --onlyvisible --pid "$1" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(window_count "$1")" -gt "$2" ]; }
# choose PID MENU_KEYS ITEM_KEY: opens a menu with its access key, waits for it, picks an item.
choose() {
    local before
    before=$(window_count "$1")
    xdotool key "$2"
    wait_for "the menu of $2" more_windows_than "$1" "$before" || fatal "the menu of $2 did not open"
    xdotool key "$3"
}
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" == "$1" ]; }
# paste TEXT: types TEXT through the clipboard. xdotool types a character that is not on the keyboard by
# changing the keymap first, and the program can take the key before it sees the new map.
paste() {
    printf '%s' "$1" | xclip -selection clipboard -i
    wait_for "the clipboard to hold $1" clipboard_is "$1" || fatal "xclip did not take the clipboard"
    xdotool key ctrl+v
}
file_is() { [ "$(od -An -tx1 "$1")" == "$(printf "$2" | od -An -tx1)" ]; }
ini_value() { grep -a "^$1=" "$ini" | tr -d '\r' | cut -d= -f2; }

# start_mirabek ARGS...: prints the process id once its window is up.
start_mirabek() {
    "$mirabek" "$@" >>"$work/mirabek.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    echo "$pid"
}

# Open from the command line, convert selections with function keys and the menu, undo, save.
printf '\xEF\xBB\xBFカタカナとABC\r\n<b>\r\nend\r\n' >"$work/sample.txt"
pid=$(start_mirabek "$work/missing.txt" "$work/sample.txt")
wait_for "the window with the file's name" shown "$pid" '^sample\.txt - Mirabek$' || fatal "Mirabek did not open sample.txt"
focus "$pid" 'Mirabek$'
xdotool key ctrl+Home shift+End F1
xdotool key Down Home shift+End F7
xdotool key ctrl+z
# Undo brings back the selection, so the menu command converts it again; Alt+C opens 変換(&C).
choose "$pid" alt+c 7
xdotool key ctrl+s
expected='\xEF\xBB\xBFかたかなとABC\r\n&lt;b&gt;\r\nend\r\n'
wait_for "the saved file" file_is "$work/sample.txt" "$expected"
check "converted and saved in the file's encoding and breaks" "$(printf "$expected" | od -An -tx1)" "$(od -An -tx1 "$work/sample.txt")"

# An unsaved change asks before closing: Escape keeps the window, No closes without saving.
xdotool key ctrl+End x
choose "$pid" alt+f x
wait_for "the unsaved-changes question" shown "$pid" '^確認$' || fatal "no question on close"
focus "$pid" '^確認$'
xdotool key Escape
stays shown "$pid" 'Mirabek$'
check "cancel keeps the window" "yes" "$(shown "$pid" 'Mirabek$' && echo yes)"
focus "$pid" 'Mirabek$'
choose "$pid" alt+f x
wait_for "the unsaved-changes question again" shown "$pid" '^確認$' || fatal "no question on the second close"
focus "$pid" '^確認$'
xdotool key n
wait_for "Mirabek to end" has_exited "$pid" || fatal "Mirabek did not end after No"
check "No leaves the file as saved" "$(printf "$expected" | od -An -tx1)" "$(od -An -tx1 "$work/sample.txt")"

# Find and replace with real keys: Ctrl+R opens the bar over the text's keys, Enter in the
# replace field replaces the match that the pasted pattern selected, Escape gives the keys back to
# the text. The program takes its keys in order, so each one reaches the field the one before left
# in focus; the paste is read before the next key is.
printf '\xEF\xBB\xBFabc がいど abc\r\n' >"$work/find.txt"
pid=$(start_mirabek "$work/find.txt")
wait_for "the window with find.txt" shown "$pid" '^find\.txt - Mirabek$' || fatal "Mirabek did not open find.txt"
focus "$pid" 'Mirabek$'
xdotool key ctrl+r
paste 'がいど'
xdotool key Tab
xdotool type 'Guide'
xdotool key Return Escape
xdotool type '!'
xdotool key ctrl+s
expected='\xEF\xBB\xBFabc Guide! abc\r\n'
wait_for "the replaced file" file_is "$work/find.txt" "$expected"
check "replaced in the find bar, then typed in the text" "$(printf "$expected" | od -An -tx1)" "$(od -An -tx1 "$work/find.txt")"
choose "$pid" alt+f x
wait_for "Mirabek to end" has_exited "$pid" || fatal "Mirabek did not end after the find"

# Ask for font and window memory in the general settings, move the window, end, start again.
pid=$(start_mirabek)
wait_for "an untitled window" shown "$pid" '^無題 - Mirabek$' || fatal "Mirabek did not start without a file"
focus "$pid" 'Mirabek$'
choose "$pid" alt+g g
wait_for "the general settings" shown "$pid" '^全般設定$' || fatal "no general settings dialog"
focus "$pid" '^全般設定$'
# An access key clicks its check box as a short animation: the keys are paced to let it end.
xdotool key --delay 300 alt+f alt+w Return
wait_for "the dialog to close" gone "$pid" '^全般設定$' || fatal "the general settings did not close"
check "the dialog stored both flags" "1 1" "$(ini_value SaveFont) $(ini_value SaveWindow)"
main=$(window_named "$pid" 'Mirabek$')
# The window hears of the move before the keys that follow.
xdotool windowmove --sync "$main" 100 120 windowsize --sync "$main" 600 400
focus "$pid" 'Mirabek$'
choose "$pid" alt+f x
wait_for "Mirabek to end" has_exited "$pid" || fatal "Mirabek did not end"
check "window placement stored" "100 120 600 400" \
    "$(ini_value WindowLeft) $(ini_value WindowTop) $(ini_value WindowWidth) $(ini_value WindowHeight)"

# A font stored earlier is put back into the editor: at exit it is read from the editor again.
sed -i 's/^FontSize=.*/FontSize=17\r/; s/^FontName=.*/FontName=IPAGothic\r/' "$ini"
pid=$(start_mirabek)
wait_for "the window again" shown "$pid" '^無題 - Mirabek$' || fatal "Mirabek did not start again"
geometry=$(xdotool getwindowgeometry "$(window_named "$pid" 'Mirabek$')" | tr -d ' ' | grep -E 'Position|Geometry' | sed 's/(.*//' | tr '\n' ' ')
check "window comes back where it was" "Position:100,120 Geometry:600x400 " "$geometry"
focus "$pid" 'Mirabek$'
choose "$pid" alt+f x
wait_for "Mirabek to end" has_exited "$pid" || fatal "Mirabek did not end the second time"
check "the editor font came back" "17 IPAGothic" "$(ini_value FontSize) $(ini_value FontName)"
check "placement unchanged by a start without a move" "100 120 600 400" \
    "$(ini_value WindowLeft) $(ini_value WindowTop) $(ini_value WindowWidth) $(ini_value WindowHeight)"

if [ "$failures" -ne 0 ]; then
    show_logs
    exit 1
fi
echo "all passed"
