# Shared steps of the end-to-end tests that run a program on a private X server.
# Source it after setting $required_tools; it makes $work, starts Xvfb and exports DISPLAY.
# With wayland_only set it starts no X server: the test brings its own compositor.
#
# Every step waits for what it can observe rather than for a fixed time, so a loaded machine only
# makes a run slower. Only checks that something does NOT happen wait a fixed grace time.

x_tools="Xvfb xdotool"
[ -z "${wayland_only:-}" ] || x_tools=""
for tool in $x_tools ${required_tools:-}; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed" >&2
        exit 77
    fi
done

timeout=20  # seconds for anything that should happen
grace_tenths=15  # tenths of a second in which something that should not happen would have happened

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        echo "ok   $1"
    else
        echo "FAIL $1: expected [$2], got [$3]"
        failures=$((failures + 1))
    fi
}
show_logs() {
    for log in "$work"/*.log; do
        [ -e "$log" ] && { echo "== $log"; cat "$log"; }
    done
}
# fatal WHAT: a step the rest depends on did not happen.
fatal() {
    echo "FAIL $1" >&2
    show_logs >&2
    exit 1
}
# wait_for WHAT COMMAND...: runs COMMAND until it succeeds; after $timeout seconds says what did not happen.
wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + timeout))
    until "$@"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "TIMEOUT after ${timeout}s waiting for $what" >&2
            return 1
        fi
        sleep 0.1
    done
}
# stays COMMAND...: COMMAND keeps succeeding throughout the grace time.
stays() {
    for _ in $(seq "$grace_tenths"); do
        "$@" || return 1
        sleep 0.1
    done
}
has_exited() { ! kill -0 "$1" 2>/dev/null; }

[ -z "${wayland_only:-}" ] || return 0

# A free display number, chosen by the server itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for "Xvfb to start" test -s "$work/display" || fatal "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
# Nothing of the desktop session reaches the programs.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
