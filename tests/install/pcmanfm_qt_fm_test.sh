#!/usr/bin/env bash
# tests/install/pcmanfm_qt_fm_test.sh BUILD: the real pcmanfm-qt with the entries addon-menus
# made in the shared actions format (see real_fm.sh). Its menus (Qt 5) are not on the
# accessibility bus: they are driven with the keyboard from their end, and their pictures are
# the check of the labels, to be looked at: build/screenshots/pcmanfm-qt-context-menu.png shows
# "Tab_under & amp", "50% %%" and "%f%F%u" as written (pcmanfm-qt's own actions, where & and %
# are written for it), and pcmanfm-qt-background-menu.png no entry of an add-on (pcmanfm-qt
# would hand the shown folder over as the selection there). Every entry runs its own add-on on
# exactly the selected awkward names, and in its Tools submenu too.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/real_fm.sh"
fm_test pcmanfm_qt_fm_test "$1" pcmanfm-qt

make_folders
# In the menu, by their names: %f%F%u, 50% %%, Kestrune, Show_the selection, Solvane,
# Tab_under & amp, then the Tools submenu, "Compress" and "Properties"; counted from the end.
add_test_addons
"$menus" --file-manager pcmanfm-qt >/dev/null

drive() {
    pcmanfm-qt "$folders/Awkward" >"$work/pcmanfm-qt.log" 2>&1 &
    local window
    window=$(wait_window pcmanfm-qt)
    fm titled pcmanfm-qt Awkward 30
    select_all
    picture=pcmanfm-qt-context-menu menu_from_end pcmanfm-qt 6 xdotool key Menu
    xdotool key Return
    wait_got show selection
    local label
    for label in 0 1 2; do
        select_all
        menu_from_end pcmanfm-qt $((label == 0 ? 4 : label == 1 ? 8 : 9)) xdotool key Menu
        xdotool key Return
        wait_got "label$label"
    done
    select_all
    menu_from_end pcmanfm-qt 3 xdotool key Menu
    xdotool key Right Return
    wait_got tools
    goto "$folders/Empty" pcmanfm-qt
    picture=pcmanfm-qt-background-menu menu_from_end pcmanfm-qt 1 background_menu "$window"
    xdotool key Escape
}
run_session drive

for id in show.selection label0 label1 label2 tools; do
    expect_got "$id" "$folders/Awkward" "${awkward_paths[@]}"
done
echo "pcmanfm_qt_fm_test: each entry ran its own add-on on exactly the selection" >&2
