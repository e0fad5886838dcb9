#!/usr/bin/env bash
# tests/desktop/memory_test.sh BUILD: on an X server of its own (Xvfb), Qt's part of the
# programs ends without touching freed memory, as valgrind's memory checker sees it: the add-on
# host, whose application loop (and so Qt) runs on a thread that ends before the process does,
# and Kestrune started as a program, whose Qt runs on its main thread. Each gets a real key from
# the X server, which makes Qt load its input method as a user's typing would. The sanitizers'
# builds do not run it: AddressSanitizer sees no access made by Qt's own code, and valgrind
# cannot run their programs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/xvfb.sh"
build=$(cd "$1" && pwd)
bin=$build/bin
kit_xvfb_test memory_test 800x600x24
command -v valgrind >/dev/null || fail "valgrind is not installed (./test installs it)"
mkdir -p "$work/settings/Ovelsted-Kestrune" "$work/files"
printf 'echo ran' >"$work/settings/Ovelsted-Kestrune/a command"
: >"$work/files/x"

# checked NAME END COMMAND...: runs COMMAND under valgrind, waits for its window (class
# Kestrune), calls END with the window's id until the program has ended, and fails when it ends
# with an error that valgrind found, or with any status but 0.
checked() {
    local name=$1 end=$2
    shift 2
    (cd "$work/files" && XDG_CONFIG_HOME=$work/settings exec valgrind -q --error-exitcode=99 \
        --suppressions="$here/valgrind.supp" --log-file="$work/$name.valgrind" "$@") \
        >"$work/$name.out" 2>&1 &
    local program=$! window status=0
    pids+=($program)
    window=$(timeout 120 xdotool search --sync --onlyvisible --class '^Kestrune$' | head -1 || true)
    [ -n "$window" ] || fail "$name showed no window: $(cat "$work/$name.out")"
    for _ in $(seq 300); do
        kill -0 "$program" 2>/dev/null || break
        $end "$window" 2>/dev/null || true
        sleep 0.2
    done
    wait "$program" || status=$?
    [ "$status" = 0 ] ||
        fail "$name ended with status $status: $(cat "$work/$name.valgrind" "$work/$name.out")"
}
# Escape dismisses the menu once it has taken the keyboard, which it does when it is up: until
# then the key goes nowhere, and it is sent again.
dismiss() { xdotool key Escape; }
# A key typed into the editor's field, then its window destroyed, as by a window manager.
type_and_close() { xdotool windowfocus --sync "$1" key a sleep 0.3 windowclose "$1"; }

checked host dismiss "$bin/run-addon" "$bin/Kestrune" x
checked program type_and_close "$bin/Kestrune"
echo "memory_test: Qt ends without a memory error in the host and in a program" >&2
