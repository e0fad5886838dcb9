#!/usr/bin/env bash
# tests/install/caja_fm_test.sh BUILD: the real Caja (caja-actions) with the entries addon-menus
# made in the shared actions format (see real_fm.sh): every selected file arrives exactly,
# awkward names and all; the labels show as written ("Tab_under & amp", "50% %%", "%f%F%u");
# patterns='*.jpg' offers the entry for a.jpg and A.JPG but not for a.txt; submenu=Tools puts
# it under Tools; on a folder's background the add-on gets the shown folder and nothing
# selected. And a user's own actions of that format, imported, start their program in
# Kestrune as Caja starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/real_fm.sh"
fm_test caja_fm_test "$1" caja

make_folders
add_test_addons conditions

# The user's own actions: split into words without a shell; the first code for one entry or
# for all decides how often it runs.
rec=$(user_recorder)
action() {
    printf '[Desktop Entry]\nType=Action\nName=%s\nProfiles=p;\n\n[X-Action-Profile p]\nExec=%s\nMimeTypes=all/all;\n' \
        "$2" "$3" >"$XDG_DATA_HOME/file-manager/actions/$1.desktop"
}
action mine-each mine-each "$rec each %f -n %b 'in quotes' 100%%"
action mine-all mine-all "$rec all %B x%by %c"
"$menus" --file-manager caja >/dev/null

drive() {
    local window
    start_fm Caja caja --no-desktop "$folders/Awkward"
    select_all caja
    context_menu
    fm items caja 10 >"$work/items-awkward"
    fm choose caja "Caja-Actions actions" # opened for the picture
    shot caja-context-menu
    fm choose caja "Caja-Actions actions" "Show_the selection"
    wait_got show selection
    select_all caja
    context_menu
    fm choose caja "Caja-Actions actions" Tools "In tools"
    wait_got tools
    for action in mine-each mine-all; do
        select_all caja
        context_menu
        fm choose caja "Caja-Actions actions" "$action"
    done
    for folder in Jpg Upper Txt; do
        goto "$folders/$folder" caja
        select_all caja
        context_menu
        fm items caja 10 >"$work/items-$folder"
    done
    goto "$folders/Empty" caja
    background_menu "$window"
    fm items caja 10 >"$work/items-background"
    # The menu shows its submenu closed; it is opened for the picture.
    fm choose caja "Caja-Actions actions"
    shot caja-background-menu
    fm choose caja "Caja-Actions actions" "Show_the selection"
    wait_got show background
}
run_session drive

expect_got show.selection "$folders/Awkward" "${awkward_paths[@]}"
expect_got show.background "$folders/Empty"
expect_got tools "$folders/Awkward" "${awkward_paths[@]}"
for label in "Show_the selection" "${labels[@]}" "Tools > In tools"; do
    grep -qxF "Caja-Actions actions > $label" "$work/items-awkward" ||
        fail "no entry \"$label\": $(grep Caja-Actions "$work/items-awkward")"
done
expect_conditions "Caja-Actions actions > "
echo "caja_fm_test: the selection and the background exactly; labels, patterns and submenu" >&2

# The user's actions in Kestrune, on the selection in Caja's order (which is not always the
# same for the runs for each entry and for %B), start the program as Caja did: once for each
# entry, or once.
import_user_actions caja
each=()
for ((at = 0, i = 0; i < ${#awkward[@]}; i++)); do
    each+=("${runs[at + 3]}")
    at=$((at + 2 + runs[at]))
done
all=()
for name in "${runs[@]:at+3:${#awkward[@]}}"; do all+=("$folders/Awkward/$name"); done
run_imported mine-each "${each[@]}"
run_imported mine-all "${all[@]}"
expect_same_runs caja
echo "caja_fm_test: the imported actions ran as in Caja" >&2
