#!/usr/bin/env bash
# tests/install/file_manager_test.sh BUILD thunar|nemo: the real file manager runs an action
# that addon-menus made. The tree is installed to a prefix of its own; a Solvane copy in the
# add-ons folder writes the paths it gets; the file manager, started on a folder of awkward
# names under Xvfb and a D-Bus session of its own, gets all of them selected and its context
# menu opened with the keyboard (xdotool); the menu is taken as a screenshot
# (BUILD/screenshots/FILE-MANAGER-context-menu.png, where the entry "Show_the selection" must
# show its underscore) and the add-on's entry chosen. The command must receive exactly the
# selected files.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
build=$(cd "$1" && pwd)
manager=$2
# The add-ons' entries, sorted by name (Kestrune, Show_the selection, Solvane), come just above
# "Properties..." (the last item) in Thunar, and right after "Open With" (the first) in Nemo.
case "$manager" in
    thunar) class=Thunar keys=(Up Up Up) ;;
    nemo) class=Nemo keys=(Down Down Down) ;;
    *) echo "usage: file_manager_test.sh BUILD thunar|nemo" >&2; exit 2 ;;
esac
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    kit_remove_tree "$work" # also GIO's FUSE folder in its runtime folder
}
trap cleanup EXIT
fail() {
    echo "file_manager_test $manager: $*" >&2
    exit 1
}
for tool in "$manager" Xvfb xdotool dbus-run-session import; do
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

"$work/prefix/bin/addon-menus" --file-manager "$manager" >/dev/null
addons=$("$work/prefix/bin/addon-menus" --print-folder)
out=$work/received
tool="Show_the selection"
cp "$work/prefix/bin/Solvane" "$addons/$tool"
# One path a line: none of the names holds a line break.
setfattr -n user.sv:command -v "CSTRprintf '%s\\n' \$\$\$filepathlist\$\$\$ > '$out'" \
    "$addons/$tool"
"$work/prefix/bin/addon-menus" --file-manager "$manager" >/dev/null

drive() {
    case "$manager" in
        thunar) thunar "$selected" ;;
        nemo) nemo --no-desktop "$selected" ;;
    esac >"$work/manager.log" 2>&1 &
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --class "$class" | head -1)
    [ -n "$window" ] || { echo "no $class window" >&2; return 1; }
    sleep 1
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+a
    sleep 0.5
    xdotool key shift+F10
    sleep 1
    # shellcheck disable=SC2086 # one key a word
    xdotool key $keys_line
    sleep 0.5
    mkdir -p "$build/screenshots"
    import -window root "$build/screenshots/$manager-context-menu.png"
    xdotool key Return
    for _ in $(seq 100); do
        [ -s "$out" ] && break
        sleep 0.2
    done
    sleep 0.5
    "$manager" -q || true
}
export -f drive
export selected out build work manager class
export keys_line="${keys[*]}"

kit_start_xvfb "$work" 1024x600x24 || { xvfb=$KIT_XVFB; fail "Xvfb did not start"; }
xvfb=$KIT_XVFB
dbus-run-session -- bash -c drive || fail "could not be driven: $(cat "$work/manager.log")"
echo "file_manager_test $manager: $build/screenshots/$manager-context-menu.png" >&2

[ -s "$out" ] || fail "the action did not run: $(cat "$work/manager.log")"
expected=$(for name in "${names[@]}"; do printf '%s\n' "$selected/$name"; done | sort)
received=$(sort <"$out")
if [ "$received" != "$expected" ]; then
    fail "the command received"$'\n'"$received"$'\n'"instead of"$'\n'"$expected"
fi
echo "file_manager_test $manager: the command received exactly the ${#names[@]} selected files" >&2
