# Sourced by ./run, ./test and the other entry scripts: installs what the build needs on a
# Debian machine (only what is missing) and configures and builds a build folder.
#
#   kit_install            install the packages below that are missing
#   kit_build DIR [ARGS]   configure DIR with ARGS (once) and build everything in it

KIT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KIT_PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
              libbenchmark-dev attr clang libclang-rt-dev qt6-base-dev libgl-dev xvfb
              x11-apps imagemagick clang-format)

kit_install() {
    local missing=()
    for package in "${KIT_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
        { $sudo apt-get update >&2 &&
          $sudo apt-get install -y --no-install-recommends "${missing[@]}" >&2; }
}

kit_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$KIT_ROOT" -B "$dir" -G Ninja "$@" >&2 || return 1
    fi
    cmake --build "$dir" >&2
}
