#!/usr/bin/env bash
# End-to-end test of Pavlune on a private X server with a real tray host, real key events and the
# real clipboard. Usage: run_e2e.sh PAVLUNE CLIPBOARD_OWNER FAILING_CLIPBOARD_OWNER
#
# Every step waits for what it can observe (a window shown or gone, the clipboard changed, a hotkey
# that converts) rather than for a fixed time; only checks that something does NOT happen wait.
set -uo pipefail

pavlune=$1
owner=$2
failing_owner=$3
required_tools="trayer xclip xprop"
source "$(dirname "$0")/../../support/e2e-lib.sh"

trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
    >"$work/trayer.log" 2>&1 &
trayer_pid=$!
pids+=($trayer_pid)
trayer_shown() { [ -n "$(xdotool search --all --onlyvisible --pid "$trayer_pid" --name '^panel$' 2>/dev/null)" ]; }
wait_for "the tray host" trayer_shown || fatal "trayer did not show its panel"

# Windows of one Pavlune process. The main window is the visible top-level window named Pavlune;
# the tray icon is the process's visible window embedded in the tray host.
main_window() {  # main_window PID
    xdotool search --all --maxdepth 1 --onlyvisible --pid "$1" --name '^Pavlune$' 2>/dev/null | head -n1
}
top_level_windows() {  # top_level_windows PID: every visible top-level window, message boxes and balloons too
    xdotool search --all --maxdepth 1 --onlyvisible --pid "$1" 2>/dev/null | sort
}
tray_icon() {  # tray_icon PID
    comm -23 <(xdotool search --all --onlyvisible --pid "$1" 2>/dev/null | sort) <(top_level_windows "$1") | head -n1
}
warning_box() {  # warning_box PID
    xdotool search --all --maxdepth 1 --onlyvisible --pid "$1" --name '^警告$' 2>/dev/null | head -n1
}
window_shown() { [ -n "$(main_window "$1")" ]; }
window_hidden() { [ -z "$(main_window "$1")" ]; }
no_window_shown() { [ -z "$(top_level_windows "$1")" ]; }
icon_in_tray() { [ -n "$(tray_icon "$1")" ]; }
warning_shown() { [ -n "$(warning_box "$1")" ]; }

clipboard() { xclip -o -selection clipboard 2>/dev/null; }
targets() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | sort | tr '\n' ' '; }
clipboard_is() { [ "$(clipboard)" == "$1" ]; }
clipboard_is_not() { [ "$(clipboard)" != "$1" ]; }
offers() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx "$1"; }
set_clipboard() {
    printf '%s' "$1" | xclip -selection clipboard -i
    wait_for "the clipboard to hold [$1]" clipboard_is "$1" || fatal "xclip did not take the clipboard"
}
# converted KEYS: presses the keys once; prints the clipboard once it has changed.
converted() {
    local before
    before=$(clipboard)
    xdotool key "$@"
    wait_for "the clipboard to change after $*" clipboard_is_not "$before"
    clipboard
}
# untouched KEYS: presses the keys; prints the clipboard after the grace time, or as soon as it changes.
untouched() {
    local before
    before=$(clipboard)
    xdotool key "$@"
    stays clipboard_is "$before"
    clipboard
}
# hotkey_gives KEYS RESULT: pressed once, the keys turn the clipboard into RESULT within two seconds.
hotkey_gives() {
    xdotool key "$1"
    local deadline=$((SECONDS + 2))
    while [ "$SECONDS" -lt "$deadline" ]; do
        clipboard_is "$2" && return 0
        sleep 0.1
    done
    return 1
}
# live KEYS TEXT RESULT: waits until the hotkey is registered: pressed again and again on TEXT until it
# gives RESULT, as registration has no other outward sign. The conversions used are idempotent.
live() {
    set_clipboard "$2"
    wait_for "$1 to become live" hotkey_gives "$1" "$3"
}

# start_pavlune NAME: runs Pavlune with its own settings folder, and a runtime folder of its own,
# which makes it a session of its own: in one session a second Pavlune would hand over to the first.
# Prints its process id.
start_pavlune() {
    mkdir -p "$work/$1" "$work/$1-runtime"
    chmod 700 "$work/$1-runtime"
    XDG_CONFIG_HOME="$work/$1" XDG_RUNTIME_DIR="$work/$1-runtime" "$pavlune" >"$work/$1.log" 2>&1 &
    echo $!
}
# shown_with_icon PID: waits until the main window is shown and the icon sits in the tray.
shown_with_icon() {
    wait_for "the window of Pavlune $1" window_shown "$1" || fatal "Pavlune did not show its window"
    wait_for "the tray icon of Pavlune $1" icon_in_tray "$1" || fatal "Pavlune's icon did not reach the tray"
}
# press_ok PID: presses Enter in the main window (its OK button).
press_ok() {
    xdotool windowfocus --sync "$(main_window "$1")" key Return
}
quit_pavlune() {  # quit_pavlune PID
    kill "$1" 2>/dev/null
    wait_for "Pavlune $1 to end" has_exited "$1" || fatal "Pavlune did not end"
}
# click_tray_icon PID: a left click in the middle of the process's tray icon.
click_tray_icon() {
    # Qt's balloon, raised on each trip to the tray, opens next to the icon and may cover it:
    # click it away first (it also closes by itself after a while).
    local balloon
    for balloon in $(top_level_windows "$1"); do
        eval "$(xdotool getwindowgeometry --shell "$balloon")"
        xdotool mousemove --window "$balloon" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
    done
    wait_for "the balloon to close" no_window_shown "$1" || return 1
    local icon
    icon=$(tray_icon "$1")
    [ -n "$icon" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    # Far from the balloon and long after its click: never taken for a double click.
    sleep 0.5
    xdotool mousemove --window "$icon" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
}
write_settings() {  # write_settings NAME: the ini text on stdin
    mkdir -p "$work/$1/Kestrino/Pavlune"
    sed 's/$/\r/' >"$work/$1/Kestrino/Pavlune/Pavlune.ini"
}
entry() {  # entry N TASKTYPE SHIFT CTRL ENABLED KEY
    printf '[KEY_CONFIG_%s]\nTASKTYPE=%s\nSHIFT=%s\nCTRL=%s\nALT=0\nENABLED=%s\nKEY=%s\nCAPTION=x\nTARGET=0\n\n' "$@"
}
yes_no() { "$@" && echo yes || echo no; }

# 1. The default list, in the tray.
first=$(start_pavlune defaults)
pids+=($first)
shown_with_icon "$first"
press_ok "$first"
wait_for "the window to go to the tray" window_hidden "$first"
check "window hidden in the tray" "" "$(main_window "$first")"
check "Ctrl+1 converts to hiragana" "yes" "$(yes_no live ctrl+1 "カタカナ" "かたかな")"
set_clipboard "abc"
check "Ctrl+6 converts to upper case" "ABC" "$(converted ctrl+6)"

"$owner" "カタカナ" &
pids+=($!)
check "text and HTML offered" "yes" "$(yes_no wait_for "the HTML copy" offers text/html)"
check "text with other formats becomes converted plain text" "かたかな" "$(converted ctrl+1)"
check "only plain text is left" "0" "$(targets | grep -c 'text/html')"

printf '\x89PNG\r\n\x1a\n' >"$work/picture.png"
xclip -selection clipboard -t image/png -i "$work/picture.png"
wait_for "the picture on the clipboard" offers image/png || fatal "xclip did not take the clipboard"
xdotool key ctrl+1
check "a clipboard without text is left alone" "yes" "$(yes_no stays offers image/png)"

# 2. A second Pavlune whose list holds a combination the first one has grabbed.
{ entry 0 0 0 1 1 116; entry 1 1 0 1 1 49; printf '[STARTUP]\nMinimized=0\n'; } | write_settings clash
second=$(start_pavlune clash)
pids+=($second)
shown_with_icon "$second"
press_ok "$second"
check "a combination held elsewhere gives the warning" "yes" \
    "$(yes_no wait_for "the registration warning" warning_shown "$second")"
check "the window comes back with the warning" "yes" "$(yes_no window_shown "$second")"
# The keys are released before the warning shows.
set_clipboard "カタカナ"
check "no hotkey of the failed list stays live (Ctrl+F5)" "カタカナ" "$(untouched ctrl+F5)"
check "the first Pavlune keeps its hotkeys" "かたかな" "$(converted ctrl+1)"
quit_pavlune "$second"

# 3. Showing the window again releases the keys: Ctrl+1 then reaches nobody.
click_tray_icon "$first"
comes_back() { wait_for "the window to come back" window_shown "$1" && stays window_shown "$1"; }
check "the tray icon brings the window back, and it stays" "yes" "$(yes_no comes_back "$first")"
# The keys are released before the window shows.
set_clipboard "カタカナ"
check "no hotkey while the window is shown" "カタカナ" "$(untouched ctrl+1)"
quit_pavlune "$first"

# 4. An entry switched off is not live: Ctrl+8 would upper-case, Ctrl+9 makes katakana.
{ entry 0 5 0 1 0 56; entry 1 1 0 1 1 57; printf '[STARTUP]\nMinimized=1\n'; } | write_settings switched
third=$(start_pavlune switched)
pids+=($third)
check "starting minimised registers the entry in force (Ctrl+9)" "yes" \
    "$(yes_no live ctrl+9 "かたかなabc" "カタカナabc")"
check "starting minimised ends in the tray" "yes" "$(yes_no window_hidden "$third")"
# One process takes its key events in order: a live Ctrl+8 would act before Ctrl+9.
set_clipboard "かたかなabc"
check "a switched-off entry is not live (Ctrl+8)" "カタカナabc" "$(converted ctrl+8 ctrl+9)"

# 5. An owner that offers text and then refuses it, and one that never answers: after the hotkey the
#    owner still holds the clipboard, and the error display says that it could not be read.
error_box() {  # error_box PID: the process's visible dialog named after the program
    local window
    for window in $(xdotool search --all --maxdepth 1 --onlyvisible --pid "$1" --name '^Pavlune$' 2>/dev/null); do
        if xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_DIALOG'; then
            echo "$window"
            return
        fi
    done
}
error_shown() { [ -n "$(error_box "$1")" ]; }
error_gone() { [ -z "$(error_box "$1")" ]; }
owner_says() { grep -qx "$2" "$1"; }  # owner_says LOG LINE
# failing_read MODE TARGET: the hotkey against an owner of that mode; TARGET is the last request it must see.
failing_read() {
    local log="$work/owner-$1.log"
    "$failing_owner" "$1" >"$log" 2>&1 &
    local owner_pid=$!
    pids+=($owner_pid)
    wait_for "the $1 owner to take the clipboard" owner_says "$log" owner || fatal "the $1 owner did not start"
    xdotool key ctrl+9
    check "the $1 owner is asked for $2" "yes" "$(yes_no wait_for "the request" owner_says "$log" "asked $2")"
    check "a $1 read shows the error" "yes" "$(yes_no wait_for "the error display" error_shown "$third")"
    # The owner ends as soon as another client takes the clipboard.
    check "the $1 owner keeps the clipboard" "yes" "$(yes_no kill -0 "$owner_pid")"
    # A refusing owner still answers the question what it offers.
    [ "$1" != refuse ] || check "its text is still on offer" "yes" "$(yes_no offers UTF8_STRING)"
    xdotool windowfocus --sync "$(error_box "$third")" key Return
    wait_for "the error display to close" error_gone "$third" || fatal "the error display did not close"
    kill "$owner_pid" 2>/dev/null
}
failing_read refuse UTF8_STRING
failing_read silent TARGETS
check "after the errors Pavlune still converts (Ctrl+9)" "yes" "$(yes_no live ctrl+9 "かたかな" "カタカナ")"

# 6. An owner that answers one request for its text and leaves, as a program that ends half way
#    does. Whether that read gets the text depends on when it leaves; every owner after it is read,
#    and keeps its text until the result replaces it (each new xclip gets the window id of the one
#    before it).
printf 'かな' | xclip -selection clipboard -i -loops 1
wait_for "xclip to take the clipboard" offers UTF8_STRING || fatal "xclip did not take the clipboard"
xdotool key ctrl+9
read_or_error() { error_shown "$third" || clipboard_is "カナ"; }
wait_for "the read to end" read_or_error || fatal "the read from an owner that left did not end"
if error_shown "$third"; then
    xdotool windowfocus --sync "$(error_box "$third")" key Return
    wait_for "the error display to close" error_gone "$third" || fatal "the error display did not close"
fi
for i in 1 2 3 4 5; do
    set_clipboard "かな$i"
    check "owner $i after the one that left is read" "カナ$i" "$(converted ctrl+9)"
done
check "no error display after the owner that left" "yes" "$(yes_no error_gone "$third")"
conversions=0
for i in $(seq 100); do
    set_clipboard "かな$i"
    [ "$(converted ctrl+9)" == "カナ$i" ] || break
    conversions=$i
done
check "a hundred presses in a row each convert" "100" "$conversions"

# 7. Started again in the same session, Pavlune brings the running one's window forward and ends.
XDG_CONFIG_HOME="$work/switched" XDG_RUNTIME_DIR="$work/switched-runtime" "$pavlune" >"$work/again.log" 2>&1
check "a second Pavlune in the session ends at once" "0" "$?"
check "the first one's window comes forward" "yes" "$(yes_no wait_for "the window" window_shown "$third")"

if [ "$failures" -ne 0 ]; then
    show_logs
    exit 1
fi
