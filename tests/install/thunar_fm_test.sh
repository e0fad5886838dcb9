#!/usr/bin/env bash
# tests/install/thunar_fm_test.sh BUILD: the real Thunar with the entries addon-menus made (see
# real_fm.sh): every selected file arrives exactly, awkward names and all; the labels show as
# written; patterns='*.jpg' offers the entry for a.jpg and A.JPG but not for a.txt;
# count=multiple for two files and not for one; submenu=Tools puts it under Tools; on a folder's
# background the add-on gets the shown folder and nothing selected. And a user's own Thunar
# actions, imported, start their program in Kestrune as Thunar starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/real_fm.sh"
fm_test thunar_fm_test "$1" thunar

make_folders
mkdir -p "$folders/One"
: >"$folders/One/it's \$1 and \`x\`"
add_test_addons conditions

# The user's own actions, beside those of addon-menus: a shell command line on all files, and
# one for a single file (which Thunar offers for one file only). Thunar's %N drops a % and the
# character after it from a name ("100% done" arrives as "100done"), its %F does not: %N is
# compared on a name without %.
rec=$(user_recorder)
uca=$XDG_CONFIG_HOME/Thunar/uca.xml
action() {
    printf '<action><name>%s</name><unique-id>%s</unique-id><command>%s</command>' "$1" "$1" "$2"
    printf '<patterns>*</patterns><other-files/><text-files/></action>\n'
}
mine=$(action "Mine all" "$rec all %F | cat"; action "Mine one" "$rec one %f %n %d; $rec names %N")
python3 - "$uca" "$mine" <<'EOF'
import sys
path, mine = sys.argv[1], sys.argv[2]
text = open(path).read()
open(path, "w").write(text.replace("</actions>", mine + "\n</actions>"))
EOF
"$menus" --file-manager thunar >/dev/null

drive() {
    local window
    start_fm Thunar thunar "$folders/Awkward"
    select_all thunar "Selection: 7 files"
    context_menu
    fm items thunar 10 >"$work/items-awkward"
    shot thunar-context-menu
    fm choose thunar "Show_the selection"
    wait_got show selection
    select_all thunar "Selection: 7 files"
    context_menu
    fm choose thunar Tools "In tools"
    wait_got tools
    select_all thunar "Selection: 7 files"
    context_menu
    fm choose thunar "Mine all"
    for folder in Jpg Upper Txt; do
        goto "$folders/$folder" thunar
        select_all thunar "\"$(ls "$folders/$folder")\""
        context_menu
        fm items thunar 10 >"$work/items-$folder"
    done
    goto "$folders/One" thunar
    select_all thunar "\"$(ls "$folders/One")\""
    context_menu
    fm choose thunar "Mine one"
    goto "$folders/Empty" thunar
    background_menu "$window"
    fm items thunar 10 >"$work/items-background"
    shot thunar-background-menu
    fm choose thunar "Show_the selection"
    wait_got show background
    thunar -q || true
}
run_session drive

expect_got show.selection "$folders/Awkward" "${awkward_paths[@]}"
expect_got show.background "$folders/Empty"
expect_got tools "$folders/Awkward" "${awkward_paths[@]}"

for label in "Show_the selection" "${labels[@]}" "Two or more" "Tools > In tools"; do
    grep -qxF "$label" "$work/items-awkward" || fail "no entry \"$label\" for the selection"
done
expect_conditions ""
! grep -qxF Photos "$work/items-awkward" || fail "patterns=*.jpg: an entry for other names"
echo "thunar_fm_test: the selection exactly; labels, patterns, count and submenu as set" >&2

# The user's actions in Kestrune, on the selection in Thunar's order, start the program as
# Thunar did: the same folder, the same arguments.
import_user_actions thunar
run_imported "Mine all" "${runs[@]:3:${runs[0]}-1}"
run_imported "Mine one" "$folders/One/it's \$1 and \`x\`"
expect_same_runs thunar
echo "thunar_fm_test: the imported actions ran as in Thunar" >&2
