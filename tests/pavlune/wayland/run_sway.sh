#!/usr/bin/env bash
# End-to-end test of the command entry under headless sway (wlroots), which has no shortcut
# service of its own: the user binds "pavlune --convert N" to a key in sway's configuration.
# The key is pressed through the compositor with wtype, and the clipboard is reached through
# wlroots data control. sway refuses to run as root, so a root run goes on as nobody.
# Usage: run_sway.sh PAVLUNE
set -uo pipefail

pavlune=$(readlink -f "$1")
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed" >&2; exit 77; }
    # nobody must be able to reach the program.
    setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$pavlune" ||
        { echo "SKIP: nobody cannot run $pavlune" >&2; exit 77; }
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp "$0" "$pavlune"
fi
wayland_only=1
required_tools="sway wtype wl-copy wl-paste"
source "$(dirname "$0")/../../support/e2e-lib.sh"
unset DISPLAY
# No session bus: the command finds no running Pavlune and converts by itself.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"

export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" HOME="$work"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Kestrino/Pavlune"
chmod 700 "$XDG_RUNTIME_DIR"
entry() {  # entry N TASKTYPE SHIFT CTRL ENABLED KEY
    printf '[KEY_CONFIG_%s]\nTASKTYPE=%s\nSHIFT=%s\nCTRL=%s\nALT=0\nENABLED=%s\nKEY=%s\nCAPTION=x\nTARGET=0\n\n' "$@"
}
{ entry 0 0 0 1 1 49; entry 1 5 0 1 1 50; } | sed 's/$/\r/' >"$XDG_CONFIG_HOME/Kestrino/Pavlune/Pavlune.ini"

cat >"$work/sway.conf" <<CONF
xwayland disable
output HEADLESS-1 resolution 1024x768
bindsym ctrl+1 exec "$pavlune" --convert 1 2>>"$work/convert.log"
bindsym ctrl+2 exec "$pavlune" --convert 2 2>>"$work/convert.log"
bindsym ctrl+9 exec "$pavlune" --convert 9 2>>"$work/convert.log"
CONF
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
wait_for "sway's socket" eval 'ls "$XDG_RUNTIME_DIR"/wayland-* >/dev/null 2>&1' || fatal "sway did not start"
export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-* | grep -v '\.lock$' | head -n1)")

clipboard() { wl-paste -n 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" == "$1" ]; }
set_clipboard() {
    wl-copy -- "$1"
    wait_for "the clipboard to hold [$1]" clipboard_is "$1" || fatal "wl-copy did not take the clipboard"
}
# press_gives KEY RESULT: the binding turns the clipboard into RESULT within two seconds. A
# harmless key goes first: the first key of a wtype call is sometimes lost.
press_gives() {
    wtype -k Shift_L -M ctrl -k "$1" -m ctrl
    local deadline=$((SECONDS + 2))
    while [ "$SECONDS" -lt "$deadline" ]; do
        clipboard_is "$2" && return 0
        sleep 0.1
    done
    return 1
}
yes_no() { "$@" && echo yes || echo no; }

set_clipboard "カタカナ"
check "a sway binding of pavlune --convert 1 converts" "yes" \
    "$(yes_no wait_for "Ctrl+1 to convert" press_gives 1 "かたかな")"
# The command has ended; what serves the text now is its background process.
check "the converted text stays on offer" "かたかな" "$(clipboard)"
set_clipboard "abc"
check "pavlune --convert 2 upper-cases" "yes" "$(yes_no wait_for "Ctrl+2 to convert" press_gives 2 "ABC")"

set_clipboard "カタカナ"
"$pavlune" --convert 9 >/dev/null 2>"$work/nine.err"
check "a position outside the list fails" "1" "$?"
check "and says why on standard error" "pavlune: 9 番目の項目はありません。一覧の項目は 1 から 2 までです。" \
    "$(cat "$work/nine.err")"
check "the clipboard is left alone" "カタカナ" "$(clipboard)"
wl-copy --clear
wait_for "the clipboard to empty" clipboard_is "" || fatal "wl-copy did not clear the clipboard"
"$pavlune" --convert 1 >/dev/null 2>"$work/empty.err"
check "an empty clipboard fails" "1" "$?"
check "and says so" "pavlune: クリップボードにテキストがありません。" "$(cat "$work/empty.err")"

if [ "$failures" -ne 0 ]; then
    show_logs
    exit 1
fi
