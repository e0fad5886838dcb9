#!/usr/bin/env bash
# scripts/hermetic.sh COMMAND [ARG...]: runs COMMAND the way every test and every scene of the
# screenshots runs: with a home and every XDG base directory of its own (fresh folders, removed
# afterwards), the system's own XDG_DATA_DIRS and XDG_CONFIG_DIRS, a D-Bus session bus of its
# own (dbus-run-session), and no display or scripted user inherited from the caller. Nothing it
# runs reads or writes the user's files or reaches the user's desktop session, whatever the
# caller's variables say. Answers COMMAND's status. CTest runs every test through it.
#
# Sourced, it only defines kit_hermetic_env ROOT, which exports all of that (but the bus) for
# folders below ROOT, and kit_remove_tree DIR.
kit_hermetic_env() {
    local root=$1
    export HOME=$root/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
    export XDG_RUNTIME_DIR=$root/runtime
    export XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
        "$XDG_RUNTIME_DIR"
    chmod 700 "$HOME" "$XDG_RUNTIME_DIR"
    # Temporary files, and the session buses' sockets, go below ROOT too, so that they go with
    # it even when a program is killed before it can remove them.
    # Like /tmp, it is open to every user: permission tests hand files to a user without root.
    export TMPDIR=$root/tmp
    mkdir -p "$TMPDIR" && chmod 711 "$root" && chmod 1777 "$TMPDIR"
    kit_bus_config "$root/bus"
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XAUTHORITY SESSION_MANAGER
    unset UI_SCRIPT UI_DESKTOP_SCRIPT UI_TERMINAL_SCRIPT UI_TRANSCRIPT UI_TERMINAL TMUX
    # Marks a run that is isolated so: the X server set-up refuses to start without it.
    export KIT_HERMETIC=$root
}

# kit_bus_config DIR: writes DIR/session.conf, the system's configuration of a session bus
# with its socket in DIR instead of /tmp (where a daemon ended before its clean-up leaves it),
# and exports KIT_BUS_CONFIG naming it; a test that starts a bus of its own passes it on
# (dbus-run-session ${KIT_BUS_CONFIG:+--config-file="$KIT_BUS_CONFIG"}). Where the system's
# configuration is not the one expected, KIT_BUS_CONFIG stays unset and the system's is used.
kit_bus_config() {
    local dir=$1 system=/usr/share/dbus-1/session.conf
    unset KIT_BUS_CONFIG
    mkdir -p "$dir" && chmod 700 "$dir"
    grep -q '<listen>unix:tmpdir=/tmp</listen>' "$system" 2>/dev/null || return 0
    sed -e "s|<listen>unix:tmpdir=/tmp</listen>|<listen>unix:dir=$dir</listen>|" \
        -e 's|<includedir>session.d</includedir>|<includedir>/usr/share/dbus-1/session.d</includedir>|' \
        "$system" >"$dir/session.conf" && export KIT_BUS_CONFIG=$dir/session.conf
}

# kit_remove_tree DIR: removes DIR and everything in it. What the programs of a test mounted
# below it goes first (GIO's daemons mount a FUSE folder in $XDG_RUNTIME_DIR/gvfs), lazily, so
# that a daemon still shutting down keeps nothing busy; permissions that tests took away are
# given back. A tree that still cannot go is reported, not a failure of the test.
kit_remove_tree() {
    local dir=$1 mount
    [ -d "$dir" ] || return 0
    while read -r mount; do
        fusermount3 -u -z "$mount" 2>/dev/null || fusermount -u -z "$mount" 2>/dev/null ||
            umount -l "$mount" 2>/dev/null || true
    done < <(awk -v below="$dir/" 'index($2, below) == 1 { print $2 }' /proc/self/mounts |
        sort -r)
    chmod -R u+rwx "$dir" 2>/dev/null
    rm -rf "$dir" 2>/dev/null || echo "could not remove all of $dir" >&2
    return 0
}

[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

set -u
if [ $# -eq 0 ]; then
    echo "usage: scripts/hermetic.sh COMMAND [ARG...]" >&2
    exit 2
fi
if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "hermetic.sh: dbus-run-session is missing (package dbus-daemon; ./test installs it)" >&2
    exit 1
fi
# The permission tests hand their files to a user without root (test::holds_unprivileged,
# uid 54321), who must reach ROOT: a caller's private temporary folder (mode 0700, as
# pam_tmpdir gives root) would refuse that user on the way, so ROOT then goes into /tmp.
base=${TMPDIR:-/tmp}
if [ "$(id -u)" = 0 ] &&
    ! setpriv --reuid=54321 --regid=54321 --clear-groups test -x "$base" 2>/dev/null; then
    base=/tmp
fi
root=$(mktemp -d "$base/kit-hermetic-XXXXXX") || exit 1
kit_hermetic_env "$root"
dbus-run-session ${KIT_BUS_CONFIG:+--config-file="$KIT_BUS_CONFIG"} -- "$@"
status=$?
kit_remove_tree "$root"
exit "$status"
