# Sourced by the scripts and tests that need an X server of their own.
#
# kit_start_xvfb WORK SIZE: starts Xvfb (a screen of SIZE, like 1024x768x24) on a display
# number that it picks itself and writes to WORK/display once it takes connections, so that
# runs side by side never reach for the same number; exports DISPLAY and sets KIT_XVFB to its
# process id. Answers 1, with Xvfb's log on standard error, when it does not start.
kit_start_xvfb() {
    local work=$1 size=$2
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp >"$work/xvfb.log" 2>&1 &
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
