#!/usr/bin/env bash
# tests/install/nautilus_fm_test.sh BUILD: the real Nautilus with the scripts addon-menus made
# (see real_fm.sh): "50% off", "50off" and "dl%20name.txt", each selected alone in one folder,
# arrive exactly (Nautilus puts a script's arguments through its % expansion, so the script
# reads the URIs instead), and so does a selection of awkward names; the label shows as
# written; submenu=Tools makes Scripts > Tools (Nautilus 43 offers no scripts on a folder's
# background). And a user's own script, imported, is started by
# Kestrune as Nautilus starts it (its names, its folder, its paths in the environment).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/real_fm.sh"
fm_test nautilus_fm_test "$1" nautilus

# Without a %: the user's script gets its names as arguments, which Nautilus puts through its
# % expansion ("100% done" would be "100done"); the % cases are the Percent folder's.
awkward=("two words" "it's \"quoted\"" '$HOME and `date`' 'back\slash' $'line\nbreak' '-dash')
make_folders
percent=("50% off" "50off" "dl%20name.txt")
mkdir -p "$folders/Percent"
for name in "${percent[@]}"; do : >"$folders/Percent/$name"; done
printf '%s\0' "${percent[@]}" >"$work/percent" # for the session, where arrays do not reach
add_test_addons

# The user's own script: it records its arguments, its folder and the paths Nautilus puts in
# its environment.
cat >"$XDG_DATA_HOME/nautilus/scripts/Mine" <<EOF
#!/bin/sh
printf '%s\\0' "\$#" "\$(pwd)" "\$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS" "\$@" >>'$work/record'
EOF
chmod +x "$XDG_DATA_HOME/nautilus/scripts/Mine"
"$menus" --file-manager nautilus >/dev/null

app=org.gnome.Nautilus
drive() {
    nautilus "$folders/Percent" >"$work/nautilus.log" 2>&1 &
    fm wait $app 30
    local window
    window=$(wait_window nautilus)
    local i percent
    mapfile -d '' percent <"$work/percent"
    for i in "${!percent[@]}"; do
        nautilus --select "$folders/Percent/${percent[$i]}"
        fm shows $app "“${percent[$i]}” selected" 10
        context_menu
        if [ "$i" = 0 ]; then
            fm items $app 10 >"$work/items-percent"
            fm choose $app Scripts # opened for the picture
            shot nautilus-context-menu
        fi
        fm choose $app Scripts "Show_the selection"
        wait_got show "percent$i"
    done
    goto "$folders/Awkward" $app
    # The location bar keeps the keys: a click beside the files gives them to the view.
    background_menu "$window"
    xdotool key Escape
    select_all $app
    context_menu
    fm choose $app Scripts "Show_the selection"
    wait_got show awkward
    select_all $app
    context_menu
    fm choose $app Scripts Tools "In tools"
    wait_got tools
    select_all $app
    context_menu
    fm choose $app Scripts Mine
    nautilus -q || true
}
export app
run_session drive

for i in "${!percent[@]}"; do
    expect_got "show.percent$i" "$folders/Percent" "$folders/Percent/${percent[$i]}"
done
expect_got show.awkward "$folders/Awkward" "${awkward_paths[@]}"
expect_got tools "$folders/Awkward" "${awkward_paths[@]}"
for label in "Scripts > Show_the selection" "Scripts > Tools > In tools"; do
    grep -qxF "$label" "$work/items-percent" || fail "no entry \"$label\": $(cat "$work/items-percent")"
done
echo "nautilus_fm_test: each selection exactly; label and submenu" >&2

# The user's script in Kestrune, on the selection in Nautilus's order: the same names, folder
# and paths.
import_user_actions nautilus
names=("${runs[@]:3:${runs[0]}}")
run_imported Mine "${names[@]/#/$folders/Awkward/}"
expect_same_runs nautilus
echo "nautilus_fm_test: the imported script ran as in Nautilus" >&2
