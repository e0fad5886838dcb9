#!/usr/bin/env bash
# tests/install/caja_menu_test.sh BUILD: the real Caja (with caja-actions) shows the entries
# that addon-menus made under their names exactly, "Tab_under & amp", "50% %%" and "%f%F%u"
# included (read through the accessibility bus), and its entry on the folder's background runs
# the add-on on the shown folder with nothing selected. Under Xvfb, openbox and a D-Bus session
# of its own; the menu goes to BUILD/screenshots/caja-background-menu.png.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
build=$(cd "$1" && pwd)
menu_tool=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fm_menu.py
kit_xvfb_test caja_menu_test 1024x768x24
for tool in caja openbox xdotool dbus-run-session import setfattr; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (./test installs it)"
done
cmake --install "$build" --prefix "$work/prefix" >/dev/null
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_DIRS=/etc/xdg
mkdir -p "$HOME/Shown folder" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
: >"$HOME/Shown folder/a file"
"$work/prefix/bin/addon-menus" --file-manager caja >/dev/null
addons=$("$work/prefix/bin/addon-menus" --print-folder)
labels=("Tab_under & amp" "50% %%" "%f%F%u")
for label in "${labels[@]}"; do cp -a "$addons/Solvane" "$addons/$label"; done
out=$work/received
cp -a "$addons/Solvane" "$addons/Show"
setfattr -n user.sv:command -v \
    "CSTRprintf '<%s>' \$\$\$filepathlist\$\$\$ > '$out'; printf '[%s]' \$\$\$folderpath\$\$\$ >> '$out'" \
    "$addons/Show"
"$work/prefix/bin/addon-menus" --file-manager caja >/dev/null

drive() {
    set -euo pipefail
    openbox >/dev/null 2>&1 &
    caja --no-desktop "$HOME/Shown folder" >"$work/caja.log" 2>&1 &
    /usr/bin/python3 "$menu_tool" wait caja 30
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --class Caja | head -1)
    xdotool windowfocus --sync "$window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # A click beside the files: the folder's background menu.
    xdotool mousemove $((X + WIDTH - 60)) $((Y + HEIGHT - 80)) click 3
    /usr/bin/python3 "$menu_tool" items caja 10 >"$work/items"
    mkdir -p "$build/screenshots"
    import -window root "$build/screenshots/caja-background-menu.png"
    /usr/bin/python3 "$menu_tool" choose caja "Caja-Actions actions" "Show"
    for _ in $(seq 100); do
        [ -s "$out" ] && break
        sleep 0.2
    done
}
export -f drive
export work out build menu_tool
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- bash -c drive 2>"$work/session.log" ||
    fail "could not be driven: $(tail -5 "$work/session.log") $(cat "$work/caja.log")"
for label in "${labels[@]}"; do
    grep -qxF "Caja-Actions actions > $label" "$work/items" ||
        fail "no item \"$label\" in the menu: $(grep Caja-Actions "$work/items")"
done
[ -s "$out" ] || fail "the background entry did not run"
[ "$(cat "$out")" = "<>[$HOME/Shown folder]" ] ||
    fail "the background entry gave $(cat "$out") instead of no selection and the shown folder"
echo "caja_menu_test: labels exact; the background ran on the shown folder alone" >&2
