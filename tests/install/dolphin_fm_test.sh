#!/usr/bin/env bash
# tests/install/dolphin_fm_test.sh BUILD: the real Dolphin with the service menu addon-menus made
# (see real_fm.sh). Dolphin's menus are not on the accessibility bus, so they are driven with
# the keyboard from their end ("Properties" is the last item, the add-ons' entries come just
# above it in the order of their names) and their pictures are the check of the labels, to be
# looked at: build/screenshots/dolphin-context-menu.png shows "Tab_under & amp", "50% %%" and
# "%f%F%u" as written, dolphin-background-menu.png no entry of an add-on (on a folder's
# background Dolphin would hand the folder over as the selection). Every entry runs its own
# add-on on exactly the selected awkward names; submenu=Tools puts it under Tools. Then the
# user's own service menu alone: its actions, imported, start their program in Kestrune as
# Dolphin starts them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/real_fm.sh"
fm_test dolphin_fm_test "$1" dolphin

make_folders
# In the menu, in the order of their names after the Tools submenu: %f%F%u, 50% %%, Kestrune,
# Show_the selection, Solvane, Tab_under & amp; counted from the end (Properties is 1).
add_test_addons
"$menus" --file-manager dolphin >/dev/null

# The user's own service menu: Dolphin runs a command once for each entry unless it holds a
# code for all of them.
rec=$(user_recorder)
mine="[Desktop Entry]
Type=Service
MimeType=all/allfiles;
Actions=a;b;
X-KDE-Priority=TopLevel

[Desktop Action a]
Name=Mine each
Exec=$rec \"file: %f\" '%n'

[Desktop Action b]
Name=Mine all
Exec=$rec %F %f
"
export mine

drive() {
    dolphin "$folders/Awkward" >"$work/dolphin.log" 2>&1 &
    local window
    window=$(wait_window dolphin)
    fm titled dolphin Awkward 30
    select_all
    picture=dolphin-context-menu menu_from_end dolphin 4 xdotool key Menu
    xdotool key Return
    wait_got show
    local label
    for label in 0 1 2; do
        select_all
        menu_from_end dolphin $((label == 0 ? 2 : label == 1 ? 6 : 7)) xdotool key Menu
        xdotool key Return
        wait_got "label$label"
    done
    select_all
    menu_from_end dolphin 8 xdotool key Menu
    xdotool key Right Return
    wait_got tools
    goto "$folders/Empty" dolphin
    picture=dolphin-background-menu menu_from_end dolphin 1 background_menu "$window"
    xdotool key Escape
    # The user's own service menu alone.
    "$menus" --remove >/dev/null
    mkdir -p "$XDG_DATA_HOME/kio/servicemenus"
    printf '%s' "$mine" >"$XDG_DATA_HOME/kio/servicemenus/mine.desktop"
    chmod +x "$XDG_DATA_HOME/kio/servicemenus/mine.desktop"
    goto "$folders/Awkward" dolphin
    select_all
    menu_from_end dolphin 3 xdotool key Menu
    xdotool key Return
    wait_runs 7
    select_all
    menu_from_end dolphin 2 xdotool key Menu
    xdotool key Return
    wait_runs 8
}
run_session drive

for id in show label0 label1 label2 tools; do
    expect_got "$id" "$folders/Awkward" "${awkward_paths[@]}"
done
echo "dolphin_fm_test: each entry ran its own add-on on exactly the selection" >&2

# The user's actions in Kestrune, on the selection in Dolphin's order (which is not the same for
# the runs for each entry and for %F): the same runs.
import_user_actions dolphin
each=()
for ((at = 0, i = 0; i < ${#awkward[@]}; i++)); do
    each+=("${runs[at + 2]#file: }")
    at=$((at + 2 + runs[at]))
done
run_imported "Mine each" "${each[@]}"
run_imported "Mine all" "${runs[@]:at+2:runs[at]}"
expect_same_runs dolphin
echo "dolphin_fm_test: the imported actions ran as in Dolphin" >&2
