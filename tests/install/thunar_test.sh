#!/usr/bin/env bash
# tests/install/thunar_test.sh BUILD: the real Thunar runs an action that addon-menus made.
# The tree is installed to a prefix of its own; a Solvane copy in the add-ons folder writes the
# paths it gets; Thunar, started on a folder of awkward names under Xvfb and a D-Bus session
# of its own, gets all of them selected and its context menu opened with the keyboard
# (xdotool); the menu is taken as a screenshot (BUILD/screenshots/thunar-context-menu.png)
# and the add-on's entry chosen. The command must receive exactly the selected files.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "thunar_test: $*" >&2
    exit 1
}
for tool in thunar Xvfb xdotool dbus-run-session import; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (./test installs it)"
done

cmake --install "$build" --prefix "$work/prefix" >/dev/null
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=$work/prefix/share:/usr/local/share:/usr/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset UI_SCRIPT UI_DESKTOP_SCRIPT UI_TRANSCRIPT

selected=$HOME/Selected
mkdir -p "$selected"
names=("two words" "it's \"quoted\"" '$HOME and `date`' 'back\slash' '100% done')
for name in "${names[@]}"; do : >"$selected/$name"; done

"$work/prefix/bin/addon-menus" --file-manager thunar >/dev/null
addons=$("$work/prefix/bin/addon-menus" --print-folder)
out=$work/received
cp "$work/prefix/bin/Solvane" "$addons/Show the selection"
# One path a line: none of the names holds a line break.
setfattr -n user.sv:command -v "CSTRprintf '%s\\n' \$\$\$filepathlist\$\$\$ > '$out'" \
    "$addons/Show the selection"
"$work/prefix/bin/addon-menus" --file-manager thunar >/dev/null

# The actions of addon-menus come, sorted by name, just above "Properties...", the last item:
# Kestrune, Show the selection, Solvane. Up from the menu's end reaches the second of them.
drive() {
    thunar "$selected" >"$work/thunar.log" 2>&1 &
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --class Thunar | head -1)
    [ -n "$window" ] || { echo "no Thunar window" >&2; return 1; }
    sleep 1
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+a
    sleep 0.5
    xdotool key shift+F10
    sleep 1
    xdotool key Up Up Up
    sleep 0.5
    mkdir -p "$build/screenshots"
    import -window root "$build/screenshots/thunar-context-menu.png"
    xdotool key Return
    for _ in $(seq 100); do
        [ -s "$out" ] && break
        sleep 0.2
    done
    sleep 0.5
    thunar -q || true
}
export -f drive
export selected out build work

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
dbus-run-session -- bash -c drive || fail "Thunar could not be driven: $(cat "$work/thunar.log")"
echo "thunar_test: $build/screenshots/thunar-context-menu.png" >&2

[ -s "$out" ] || fail "the action did not run: $(cat "$work/thunar.log")"
expected=$(for name in "${names[@]}"; do printf '%s\n' "$selected/$name"; done | sort)
received=$(sort <"$out")
if [ "$received" != "$expected" ]; then
    fail "the command received"$'\n'"$received"$'\n'"instead of"$'\n'"$expected"
fi
echo "thunar_test: the command received exactly the ${#names[@]} selected files" >&2
