#!/usr/bin/env bash
# tests/desktop/native_close_test.sh BUILD SUPPRESSIONS: on an X server of its own (Xvfb), an
# editor whose native window another program destroys (xdotool windowclose) is closed as if its
# close box was clicked: Kestrune launched as a program ends, and an add-on call that opened
# the editor returns, each as after the close box, with the window's position stored.
# SUPPRESSIONS is the thread checker's file for Qt on a real display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
build=$(cd "$1" && pwd)
suppressions=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
kit_xvfb_test native_close_test 800x600x24
if [ -n "${TSAN_OPTIONS:-}" ]; then
    export TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$suppressions"
fi

# The first visible window with that name (or, with --class, class), once it is mapped.
visible() {
    local by=--name
    if [ "$1" = --class ]; then
        by=--class
        shift
    fi
    timeout 90 xdotool search --sync --onlyvisible "$by" "^$1\$" | head -1 || true
}

# Waits for a started process to end, failing when it still runs a while after its window went;
# its status is then in $status.
wait_end() {
    local pid=$1 what=$2
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "$what still runs after its window was destroyed"
    status=0
    wait "$pid" || status=$?
}

check() {
    local name=$1 expected_out=$2
    [ "$status" = 0 ] || fail "$name ended with status $status: $(cat "$work/$name.err")"
    [ "$(cat "$work/$name.out")" = "$expected_out" ] ||
        fail "$name printed: $(cat "$work/$name.out")"
    [ ! -s "$work/$name.err" ] || fail "$name said on standard error: $(cat "$work/$name.err")"
    [ -s "$work/$name/Ovelsted-Kestrune_winloc" ] || fail "$name stored no window position"
}

# Kestrune as a program: its editor is its application's only window.
mkdir -p "$work/program/Ovelsted-Kestrune"
XDG_CONFIG_HOME=$work/program "$build/bin/Kestrune" >"$work/program.out" 2>"$work/program.err" &
pid=$!
pids+=($pid)
window=$(visible Kestrune)
[ -n "$window" ] || fail "the program showed no editor: $(cat "$work/program.err")"
xdotool windowclose "$window"
wait_end "$pid" "the program"
check program "window destructor"

# The add-on: "Edit…" chosen in its menu (with the keyboard), then the editor destroyed.
mkdir -p "$work/add-on/Ovelsted-Kestrune" "$work/files"
: >"$work/files/x"
(cd "$work/files" && XDG_CONFIG_HOME=$work/add-on exec "$build/bin/run-addon" \
    "$build/bin/Kestrune" x) >"$work/add-on.out" 2>"$work/add-on.err" &
pid=$!
pids+=($pid)
# The menu, a pop-up, has no name of its own: it carries the add-on image's class.
[ -n "$(visible --class Kestrune)" ] || fail "the add-on showed no menu: $(cat "$work/add-on.err")"
xdotool key Up Return
window=$(visible Kestrune)
[ -n "$window" ] || fail "choosing Edit… showed no editor: $(cat "$work/add-on.err")"
xdotool windowclose "$window"
wait_end "$pid" "the add-on call"
check add-on ""
echo "native_close_test: a destroyed window closed as by its close box, as a program and as an add-on" >&2
