#!/usr/bin/env bash
# tests/install/window_identity_test.sh BUILD: Kestrune's editor window, on an X server of its
# own (Xvfb), carries the program's icon (16 and 32 pixels, from its icon resources) and its
# class, as the desktop entry names it (StartupWMClass).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
build=$(cd "$1" && pwd)
kit_xvfb_test window_identity_test 800x600x24
# Under the thread checker Qt and D-Bus are left to themselves (tsan.supp beside this script).
if [ -n "${TSAN_OPTIONS:-}" ]; then
    export TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$(cd "$(dirname "$0")" && pwd)/tsan.supp"
fi
XDG_CONFIG_HOME=$work "$build/bin/Kestrune" >"$work/out" 2>&1 &
pids+=($!)
window=$(timeout 90 xdotool search --sync --onlyvisible --name '^Kestrune$' | head -1)
[ -n "$window" ] || fail "no window: $(cat "$work/out")"
properties=$(xprop -id "$window" WM_CLASS _NET_WM_ICON)
grep -q 'WM_CLASS(STRING) = "Kestrune", "Kestrune"' <<<"$properties" || fail "$properties"
for size in 16 32; do
    grep -q "Icon ($size x $size)" <<<"$properties" || fail "no $size x $size icon"
done
echo "window_identity_test: the window has the icons and the class of Kestrune" >&2
