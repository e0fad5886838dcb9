# Sourced by the scripts and tests that need an X server of their own.
source "$(dirname "${BASH_SOURCE[0]}")/hermetic.sh"
#
# kit_start_xvfb WORK SIZE: starts Xvfb (a screen of SIZE, like 1024x768x24) on a display
# number that it picks itself and writes to WORK/display once it takes connections, so that
# runs side by side never reach for the same number; exports DISPLAY and sets KIT_XVFB to its
# process id. Answers 1, with Xvfb's log on standard error, when it does not start.
#
# The programs on that server would find no session bus, or the user's: it starts only in a run
# of scripts/hermetic.sh, which gives them one of their own (and a home of their own).
kit_start_xvfb() {
    local work=$1 size=$2
    if [ -z "${KIT_HERMETIC:-}" ]; then
        echo "an X server of its own is started only under scripts/hermetic.sh" >&2
        return 1
    fi
    exec 3>"$work/display"
    # -noreset: by default the server resets whenever its last client leaves, and a client that
    # connects while it resets is dropped (XOpenDisplay fails) and the root window's properties
    # (the window manager's, the accessibility bus's address) are gone; a test's short-lived
    # clients (xprop, xdotool) leave it without clients often.
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    KIT_XVFB=$!
    exec 3>&-
    for _ in $(seq 200); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    if [ ! -s "$work/display" ]; then
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(cat "$work/display")"
}

# kit_xvfb_test NAME SIZE: what a test on an X server of its own sets up first: a fresh folder
# in $work; the array $pids of processes it started in the background, those of which still
# run being killed (and $work removed) when the test exits; fail MESSAGE, which ends the test
# with "NAME: MESSAGE"; Xvfb on a screen of SIZE, the first of $pids; and none of the variables
# that would send the programs to another display or to a script.
kit_xvfb_test() {
    KIT_TEST_NAME=$1
    work=$(mktemp -d)
    pids=()
    trap kit_xvfb_test_cleanup EXIT
    KIT_XVFB=""
    kit_start_xvfb "$work" "$2" || { pids+=("$KIT_XVFB"); fail "Xvfb did not start"; }
    pids+=("$KIT_XVFB")
    unset WAYLAND_DISPLAY UI_SCRIPT UI_DESKTOP_SCRIPT UI_TERMINAL UI_TERMINAL_SCRIPT QT_QPA_PLATFORM
}

kit_xvfb_test_cleanup() {
    # Only those still running: the number of one that has ended (and that the shell has reaped)
    # may already be another process's, of another test or of anyone on the machine.
    local running pid
    running=" $(jobs -rp | tr '\n' ' ') "
    for pid in "${pids[@]}"; do
        [[ "$running" == *" $pid "* ]] && kill "$pid" 2>/dev/null || true
    done
    kit_remove_tree "$work"
}

fail() {
    echo "$KIT_TEST_NAME: $*" >&2
    exit 1
}
