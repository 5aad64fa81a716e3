#!/usr/bin/env bash
# End-to-end test of Mirabek's recovery copies on a private X server: unsaved changes outlive
# kill -9 and come back at the next start; two running Mirabeks never take each other's copies;
# SIGTERM keeps the changes even while a question is open.
# Usage: run_recovery_e2e.sh MIRABEK
set -uo pipefail

mirabek=$1
required_tools="xclip iconv"
source "$(dirname "$0")/../../support/e2e-lib.sh"

export XDG_CONFIG_HOME="$work/config"
export XDG_STATE_HOME="$work/state"
export LANG=C.UTF-8
recovery="$XDG_STATE_HOME/Kestrino/Mirabek/recovery"

window_named() {  # window_named PID PATTERN
    xdotool search --all --maxdepth 1 --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1
}
shown() { [ -n "$(window_named "$1" "$2")" ]; }
focus() { xdotool windowfocus --sync "$(window_named "$1" "$2")" 2>/dev/null; }
window_count() { xdotool search --all --maxdepth 1 --onlyvisible --pid "$1" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(window_count "$1")" -gt "$2" ]; }
hex() { od -An -tx1 "$@" | tr -s ' \n' ' '; }
file_is() { [ "$(hex "$1")" == "$(printf "$2" | hex)" ]; }
copies() { ls "$recovery"/doc-*.recovery 2>/dev/null; }
copy_count() { copies | wc -l; }
count_is() { [ "$(copy_count)" -eq "$1" ]; }
# The text of a copy: the UTF-16 after its header, as UTF-8.
copy_text() {
    local length
    length=$(grep -a -m1 '^length: ' "$1" | cut -d' ' -f2)
    tail -c $((10#$length * 2)) "$1" | iconv -f UTF-16LE -t UTF-8
}
copy_with_text() {  # copy_with_text TEXT: some copy holds exactly TEXT
    local copy
    for copy in $(copies); do
        [ "$(copy_text "$copy")" == "$(printf "$1")" ] && return 0
    done
    return 1
}
start_mirabek() {  # start_mirabek VARIABLE ARGS...: the new process id goes into VARIABLE
    local variable=$1
    shift
    "$mirabek" "$@" >>"$work/mirabek.log" 2>&1 &
    pids+=($!)
    printf -v "$variable" '%s' "$!"
}
paste_text() {  # paste_text TEXT: through the clipboard, as an input method would deliver it
    printf '%s' "$1" | xclip -selection clipboard
    xdotool key ctrl+v
}

# A Windows-31J file with CR LF: typed into, then the program is killed outright.
printf '\x93\xfa\x96\x7b\r\nworld\r\n' >"$work/a.txt"  # 日本 / world
start_mirabek pid "$work/a.txt"
wait_for "the window with a.txt" shown "$pid" '^a\.txt - Mirabek$' || fatal "Mirabek did not open a.txt"
focus "$pid" 'Mirabek$'
xdotool key ctrl+End
xdotool type 'xyz'
paste_text '漢字'
wait_for "a copy of the unsaved text" copy_with_text '日本\r\nworld\r\nxyz漢字' ||
    fatal "no recovery copy with the typed text"
check "the copy is for the user alone" "600" "$(stat -c %a "$(copies)")"
kill -9 "$pid"
wait_for "Mirabek to die" has_exited "$pid"
check "the killed Mirabek left its copy" "1" "$(copy_count)"

# Another Mirabek runs with unsaved text of its own: its copy is alive.
start_mirabek other
wait_for "an untitled window" shown "$other" '^(無題 - Mirabek|変更の復元)$' || fatal "the second Mirabek did not start"
# It is offered the dead one's copy first; it leaves it for later.
wait_for "the recovery question" shown "$other" '^変更の復元$' || fatal "no recovery question"
focus "$other" '^変更の復元$'
sleep 0.5  # access keys and Escape work once Qt has made the dialog its active window
xdotool key Escape
wait_for "the question to close" shown "$other" '^無題 - Mirabek$' || fatal "the question did not close"
check "later leaves the copy" "1" "$(copy_count)"
focus "$other" 'Mirabek$'
xdotool type 'other'
wait_for "the second copy" count_is 2 || fatal "the running Mirabek wrote no copy"

# A third Mirabek restores the dead one's copy, and only that one.
start_mirabek pid
wait_for "the recovery question" shown "$pid" '^変更の復元$' || fatal "no recovery question at the third start"
focus "$pid" '^変更の復元$'
sleep 0.5
xdotool key Return
wait_for "the restored document" shown "$pid" '^a\.txt - Mirabek$' || fatal "the copy was not restored"
# A fourth start finds nothing to offer: both copies have live writers.
start_mirabek fourth
wait_for "the fourth window" shown "$fourth" '^(無題 - Mirabek|変更の復元)$' || fatal "the fourth Mirabek did not start"
stays shown "$fourth" '^無題 - Mirabek$'
check "copies of running Mirabeks are not offered" "" "$(window_named "$fourth" '^変更の復元$')"
kill "$fourth"
wait_for "the fourth Mirabek to end" has_exited "$fourth"

focus "$pid" 'Mirabek$'
xdotool key ctrl+s
expected='\x93\xfa\x96\x7b\r\nworld\r\nxyz\x8a\xbf\x8e\x9a'
wait_for "the saved file" file_is "$work/a.txt" "$expected"
check "restored and saved in its own encoding and breaks" "$(printf "$expected" | hex)" "$(hex "$work/a.txt")"
wait_for "the saved document's copy to go" count_is 1
check "only the other Mirabek's copy is left" "0" "$(copy_with_text 'other' && echo 0)"

# SIGTERM while a question is open: the newest text is kept, the question is not answered.
focus "$other" 'Mirabek$'
xdotool type ' more'
before=$(window_count "$other")
xdotool key alt+f
wait_for "the File menu" more_windows_than "$other" "$before" || fatal "the File menu did not open"
xdotool key x
wait_for "the unsaved-changes question" shown "$other" '^確認$' || fatal "no question on close"
kill -TERM "$other"
wait_for "Mirabek to end on SIGTERM" has_exited "$other" || fatal "SIGTERM did not end Mirabek"
wait "$other"
check "SIGTERM ends with success" "0" "$?"
check "SIGTERM kept the unsaved text" "0" "$(copy_with_text 'other more' && echo 0)"

if [ "$failures" -ne 0 ]; then
    show_logs
    exit 1
fi
echo "all passed"
