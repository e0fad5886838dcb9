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

export folders=$HOME/Folders
awkward=("two words" "it's \"quoted\"" '$HOME and `date`' 'back\slash' '100% done' $'line\nbreak'
         '-dash')
mkdir -p "$folders/Awkward" "$folders/Jpg" "$folders/Upper" "$folders/Txt" "$folders/Empty"
for name in "${awkward[@]}"; do : >"$folders/Awkward/$name"; done
: >"$folders/Jpg/a.jpg"
: >"$folders/Upper/B.JPG"
: >"$folders/Txt/a.txt"

labels=("Tab_under & amp" "50% %%" "%f%F%u")
add_recorder "Show_the selection" show
for i in "${!labels[@]}"; do add_recorder "${labels[$i]}" "label$i"; done
add_recorder Photos photos
"$menus" --set Photos 'patterns=*.jpg' >/dev/null
add_recorder "In tools" tools
"$menus" --set "In tools" submenu=Tools >/dev/null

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
    caja --no-desktop "$folders/Awkward" >"$work/caja.log" 2>&1 &
    fm wait caja 30
    local window
    window=$(wait_window Caja)
    select_all caja
    context_menu
    fm items caja 10 >"$work/items-awkward"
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

awkward_paths=()
for name in "${awkward[@]}"; do awkward_paths+=("$folders/Awkward/$name"); done
expect_got show.selection "$folders/Awkward" "${awkward_paths[@]}"
expect_got show.background "$folders/Empty"
expect_got tools "$folders/Awkward" "${awkward_paths[@]}"
for label in "Show_the selection" "${labels[@]}" "Tools > In tools"; do
    grep -qxF "Caja-Actions actions > $label" "$work/items-awkward" ||
        fail "no entry \"$label\": $(grep Caja-Actions "$work/items-awkward")"
done
for folder in Jpg Upper; do
    grep -qxF "Caja-Actions actions > Photos" "$work/items-$folder" ||
        fail "patterns=*.jpg: no entry in $folder"
done
! grep -qxF "Caja-Actions actions > Photos" "$work/items-Txt" || fail "patterns=*.jpg: one for a.txt"
echo "caja_fm_test: the selection and the background exactly; labels, patterns and submenu" >&2

# The user's actions in Kestrune, on the selection in Caja's order (which is not always the
# same for the runs for each entry and for %B), start the program as Caja did: once for each
# entry, or once.
mv "$work/record" "$work/record.caja"
mapfile -d '' runs <"$work/record.caja"
each=()
for ((at = 0, i = 0; i < ${#awkward[@]}; i++)); do
    each+=("${runs[at + 3]}")
    at=$((at + 2 + runs[at]))
done
all=()
for name in "${runs[@]:at+3:${#awkward[@]}}"; do all+=("$folders/Awkward/$name"); done
"$menus" --import --file-manager caja >"$work/import.log" || fail "$(cat "$work/import.log")"
run_imported mine-each "${each[@]}"
run_imported mine-all "${all[@]}"
cmp -s "$work/record" "$work/record.caja" ||
    fail "Kestrune ran $(tr '\0' '|' <"$work/record") where Caja ran $(tr '\0' '|' <"$work/record.caja")"
echo "caja_fm_test: the imported actions ran as in Caja" >&2
