#!/usr/bin/env bash
# End-to-end test of Pavlune in a Wayland session: headless KWin (Plasma 5.27) on a session bus of
# its own, where KDE's global shortcut service runs inside KWin and the clipboard is reached through
# wlroots data control. Keys are pressed through KWin's own input path (fake input) while a
# Wayland-native Qt window has the focus, so nothing here goes through X11.
# Usage: run_kwin.sh PAVLUNE KEYS FOCUS_HOLDER DATA_CONTROL_OWNER
#
# Every step waits for what it can observe (the clipboard, the windows KWin lists, a helper's
# output) rather than for a fixed time; only checks that something does NOT happen wait.
set -uo pipefail

if [ -z "${KESTRINO_PRIVATE_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is not installed" >&2; exit 77; }
    KESTRINO_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi

pavlune=$1
keys=$2
focus_holder=$3
owner=$4
wayland_only=1
required_tools="kwin_wayland wl-copy wl-paste dbus-send"
source "$(dirname "$0")/../../support/e2e-lib.sh"
unset DISPLAY

export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
chmod 700 "$XDG_RUNTIME_DIR"
# KWin lends its fake-input protocol only to a program whose desktop entry asks for it.
cat >"$XDG_DATA_HOME/applications/kestrino-test-keys.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Kestrino test keys
Exec=$(readlink -f "$keys")
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
ENTRY

# The packaged binary carries a file capability that a container refuses to honour; a plain copy
# runs.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
"$work/kwin_wayland" --virtual --no-lockscreen --socket kestrino-test --width 1024 --height 768 \
    >"$work/kwin.log" 2>&1 &
pids+=($!)
export WAYLAND_DISPLAY=kestrino-test
wait_for "KWin's socket" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fatal "KWin did not start"
on_bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        "string:$1" 2>/dev/null | grep -q true
}
wait_for "KDE's shortcut service" on_bus org.kde.kglobalaccel || fatal "kglobalaccel did not start"

# KWin 5.27 sends no selection at all once an owner has gone, and wl-paste then waits for one
# for ever: that counts as an empty clipboard.
clipboard() { timeout 3 wl-paste -n 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" == "$1" ]; }
clipboard_is_not() { [ "$(clipboard)" != "$1" ]; }
set_clipboard() {
    wl-copy -- "$1"
    wait_for "the clipboard to hold [$1]" clipboard_is "$1" || fatal "wl-copy did not take the clipboard"
}
press() { "$keys" "$@" || fatal "KWin did not take the key presses"; }
# converted KEYS: presses the keys once; prints the clipboard once it has changed.
converted() {
    local before
    before=$(clipboard)
    press "$@"
    wait_for "the clipboard to change after $*" clipboard_is_not "$before"
    clipboard
}
untouched() {
    local before
    before=$(clipboard)
    press "$@"
    stays clipboard_is "$before"
    clipboard
}
hotkey_gives() {
    press "$1"
    local deadline=$((SECONDS + 2))
    while [ "$SECONDS" -lt "$deadline" ]; do
        clipboard_is "$2" && return 0
        sleep 0.1
    done
    return 1
}
# live KEYS TEXT RESULT: registration has no outward sign; pressed until it converts (idempotently).
live() {
    set_clipboard "$2"
    wait_for "$1 to become live" hotkey_gives "$1" "$3"
}
yes_no() { "$@" && echo yes || echo no; }

# The windows KWin manages, one line each: "PID [CAPTION] active=true|false", from a KWin script.
windows() {
    # Named afresh each time: callers run it in subshells, where a counter would not advance.
    local probe
    probe=$(date +%s%N)
    local script="$work/probe$probe.js"
    printf 'workspace.clientList().forEach(function (c) { print("probe%s " + c.pid + " [" + c.caption + "] active=" + (workspace.activeClient === c)); });\n' \
        "$probe" >"$script"
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        "string:$script" "string:probe$probe" >/dev/null 2>&1
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null 2>&1
    local deadline=$((SECONDS + 5))
    until grep -q "probe$probe " "$work/kwin.log" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
    # The script prints all its lines at once; a moment for the last of them.
    sleep 0.2
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript \
        "string:probe$probe" >/dev/null 2>&1
    grep "probe$probe " "$work/kwin.log" | sed "s/^.*probe$probe //"
}
window_of() { windows | grep -q "^$1 \\[$2"; }  # window_of PID CAPTION: KWin may add the program's name

write_settings() {  # the ini text on stdin
    mkdir -p "$XDG_CONFIG_HOME/Kestrino/Pavlune"
    sed 's/$/\r/' >"$XDG_CONFIG_HOME/Kestrino/Pavlune/Pavlune.ini"
}
entry() {  # entry N TASKTYPE SHIFT CTRL ENABLED KEY
    printf '[KEY_CONFIG_%s]\nTASKTYPE=%s\nSHIFT=%s\nCTRL=%s\nALT=0\nENABLED=%s\nKEY=%s\nCAPTION=x\nTARGET=0\n\n' "$@"
}

# 1. Pavlune starts minimised on Wayland itself, and KDE's service gives it its keys.
{ entry 0 0 0 1 1 49; entry 1 1 0 1 1 50; printf '[STARTUP]\nMinimized=1\n'; } | write_settings
"$pavlune" >"$work/pavlune.log" 2>&1 &
first=$!
pids+=($first)
check "Ctrl+1 converts to hiragana" "yes" "$(yes_no live ctrl+1 "カタカナ" "かたかな")"
check "Pavlune runs without X11" "yes" "$(yes_no kill -0 "$first")"

# 2. With a Wayland-native window focused, a key pressed through KWin converts the clipboard, and
#    the shortcut never reaches the window.
"$focus_holder" -platform wayland >"$work/focus.log" 2>&1 &
pids+=($!)
focused() { [ "$(grep -E '^(focused|unfocused)$' "$work/focus.log" | tail -n1)" == focused ]; }
wait_for "the Wayland window to take the focus" focused || fatal "the focus holder got no focus"
set_clipboard "かたかなabc"
check "Ctrl+2 in a Wayland window converts to katakana" "カタカナabc" "$(converted ctrl+2)"
press x
wait_for "a plain key to reach the window" grep -qx "key X" "$work/focus.log" || fatal "keys do not reach the window"
check "the shortcut was not passed to the window" "0" "$(grep -c '^key 2$' "$work/focus.log")"

# Pavlune's main window is hidden in the tray, so every window of it is a message box.
boxes() { windows | grep -c "^$first \\[Pavlune"; }
box_active() { windows | grep -q "^$first \\[Pavlune.*\\] active=true"; }
no_box() { [ "$(boxes)" == 0 ]; }
# Return presses its button; pressed again until the box is gone, in case the box had not yet
# taken the keyboard.
return_closes_box() {
    press Return
    local deadline=$((SECONDS + 2))
    while [ "$SECONDS" -lt "$deadline" ]; do
        no_box && return 0
        sleep 0.2
    done
    return 1
}
close_box() { wait_for "the box to close" return_closes_box || fatal "Pavlune's box did not close"; }

# 3. The command entry goes through the running Pavlune; a position outside the list fails, and
#    the running Pavlune shows that as it shows a failed hotkey.
set_clipboard "カタカナ"
"$pavlune" --convert 1 >"$work/convert.out" 2>"$work/convert.err"
check "pavlune --convert 1 succeeds" "0" "$?"
check "pavlune --convert 1 converted" "かたかな" "$(clipboard)"
"$pavlune" --convert 7 >"$work/convert.out" 2>"$work/convert.err"
check "pavlune --convert 7 fails" "1" "$?"
check "and says why" "pavlune: 7 番目の項目はありません。一覧の項目は 1 から 2 までです。" "$(cat "$work/convert.err")"
check "the clipboard is left alone" "かたかな" "$(clipboard)"
check "the running Pavlune shows the error" "yes" "$(yes_no wait_for "the error box" box_active)"
close_box

# 4. Owners that fail to hand their text over: the clipboard stays theirs, nothing is written, and
#    Pavlune's error box says so.
owner_says() { grep -qx "$2" "$1"; }
failing_read() {  # failing_read MODE
    local log="$work/owner-$1.log"
    "$owner" "$1" >"$log" 2>&1 &
    local owner_pid=$!
    pids+=($owner_pid)
    wait_for "the $1 owner to take the clipboard" owner_says "$log" owner || fatal "the $1 owner did not start"
    press ctrl+1
    check "the $1 owner is asked for the text" "yes" \
        "$(yes_no wait_for "the request" owner_says "$log" "asked text/plain;charset=utf-8")"
    check "Pavlune shows an error for the $1 owner" "yes" "$(yes_no wait_for "the error box" box_active)"
    if [ "$1" == vanish ]; then
        check "nothing is written after the owner vanished" "yes" "$(yes_no stays clipboard_is "")"
    else
        # The owner ends as soon as another program takes the clipboard.
        check "the $1 owner keeps the clipboard" "yes" "$(yes_no stays kill -0 "$owner_pid")"
    fi
    close_box
    kill "$owner_pid" 2>/dev/null
}
failing_read refuse
failing_read silent
failing_read vanish
check "after the errors Pavlune still converts (Ctrl+2)" "yes" "$(yes_no live ctrl+2 "かたかな" "カタカナ")"

# 5. A second start brings the first one's window forward and ends; the keys are released.
"$pavlune" >"$work/second.log" 2>&1
check "a second Pavlune ends at once" "0" "$?"
check "the first one's window is shown" "yes" "$(yes_no wait_for "the window" window_of "$first" Pavlune)"
set_clipboard "カタカナ"
check "no hotkey while the window is shown" "カタカナ" "$(untouched ctrl+1)"
kill "$first"
wait_for "Pavlune to end" has_exited "$first" || fatal "Pavlune did not end"

# 6. A key another program holds: registration fails with the usual warning, and none of the
#    entries stays live.
holder=array:string:kestrino-test-holder,hold,holder,hold
dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel org.kde.KGlobalAccel.doRegister \
    "$holder" >/dev/null
# Ctrl+F5: Qt's key code of F5 with the Control bit; present, and not what KDE remembers.
dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel org.kde.KGlobalAccel.setShortcut \
    "$holder" array:int32:$((0x04000000 + 0x01000034)) uint32:6 >/dev/null
{ entry 0 0 0 1 1 49; entry 1 1 0 1 1 116; printf '[STARTUP]\nMinimized=1\n'; } | write_settings
"$pavlune" >"$work/clash.log" 2>&1 &
clash=$!
pids+=($clash)
check "a key held elsewhere gives the warning" "yes" "$(yes_no wait_for "the warning" window_of "$clash" 警告)"
set_clipboard "カタカナ"
check "no entry of the failed list stays live (Ctrl+1)" "カタカナ" "$(untouched ctrl+1)"

if [ "$failures" -ne 0 ]; then
    show_logs
    exit 1
fi
