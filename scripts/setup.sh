# Sourced by ./run, ./test and the other entry scripts: installs what is missing on a Debian
# machine and configures and builds a build folder.
#
#   kit_install            the packages that building and running need
#   kit_install test       those and the packages that the tests need
#   kit_build DIR [ARGS]   configure DIR with ARGS (again when they changed) and build it
#
# With everything present nothing is installed and no root is needed. A missing package that
# cannot be installed (no root and no working sudo, or no apt-get) stops with the list of
# packages to install.

KIT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Building, and running on an X11 or Wayland desktop or on a terminal.
KIT_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
                    libfontconfig-dev libxcb1-dev qt6-wayland libncurses-dev zlib1g-dev)
# The test suites, the benchmarks, the fuzz targets, the screenshots, the format check, the
# real file managers, the checks of the installed tree and the Debian package, and the file
# systems of other kinds that the storage tests mount (bindfs for FUSE).
KIT_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev attr clang libclang-rt-dev
                   clang-format xvfb x11-apps x11-utils imagemagick xdotool dbus-daemon thunar nemo
                   desktop-file-utils libxml2-utils librsvg2-bin dpkg-dev tmux lf ranger nnn mc
                   python3
                   # the other real file managers, a window manager and the accessibility bus
                   # through which their menus are read, and the desktop's virtual file system
                   # with its FUSE mount for remote folders
                   nautilus dolphin caja caja-actions pcmanfm-qt openbox python3-pyatspi
                   at-spi2-core gvfs-backends gvfs-fuse fuse3 libglib2.0-bin
                   # a FUSE file system for the storage tests
                   bindfs
                   # the checks of the packages
                   devscripts lintian gdb appstream rpm rpmlint cpio
                   # a dark style for the screenshots (Qt's -style option)
                   adwaita-qt6
                   # a memory checker that sees Qt's own accesses (tests/desktop/memory_test.sh)
                   valgrind)

kit_missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            echo "$package"
    done
}

kit_install() {
    local wanted=("${KIT_BUILD_PACKAGES[@]}")
    [ "${1:-}" = test ] && wanted+=("${KIT_TEST_PACKAGES[@]}")
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "This is no Debian system (dpkg-query is missing); install the equivalents of:" >&2
        echo "  ${wanted[*]}" >&2
        return 1
    fi
    local missing
    mapfile -t missing < <(kit_missing_packages "${wanted[@]}")
    [ ${#missing[@]} -eq 0 ] && return 0

    local how="apt-get install --no-install-recommends ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing packages: ${missing[*]}" >&2
            echo "Install them as root: $how" >&2
            return 1
        fi
        sudo=(sudo)
        how="sudo $how"
    fi
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "Missing packages: ${missing[*]} (and apt-get to install them with)" >&2
        return 1
    fi
    echo "Installing ${missing[*]}" >&2
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get
               -o DPkg::Lock::Timeout=600)
    if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >&2; then
        "${apt[@]}" update >&2 || true
        if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >&2; then
            echo "Missing packages: ${missing[*]}" >&2
            echo "They could not be installed here; install them with: $how" >&2
            return 1
        fi
    fi
}

kit_build() {
    local dir=$1
    shift
    # Configured again only when the arguments change, so ./run and ./test can share a folder.
    local wanted="$*"
    if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.kit-configured" 2>/dev/null)" != "$wanted" ]
    then
        cmake -S "$KIT_ROOT" -B "$dir" -G Ninja "$@" >&2 || return 1
        printf '%s' "$wanted" >"$dir/.kit-configured"
    fi
    cmake --build "$dir" >&2
}
