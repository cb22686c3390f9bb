# Shared by the project's scripts: installing what a fresh Debian 12 machine lacks, and building.

# Everything the build, the tests, the demo and the benchmarks use, as Debian packages.
KT_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev libgl-dev qt6-tools-dev qt6-l10n-tools
    fonts-arphic-uming fonts-noto-cjk qt6-translations-l10n locales
    socat libmodbus-dev mbpoll libtomlplusplus-dev python3-pymodbus tshark
    libmosquitto-dev mosquitto mosquitto-clients influxdb prometheus-node-exporter prometheus openssl
    xvfb xauth x11-utils xdotool imagemagick
    clang libclang-rt-14-dev
    dpkg-dev lintian desktop-file-utils appstream librsvg2-bin logrotate
)

kt_root() { cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd; }

kt_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "${KT_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

# kt_build DIR [cmake options...] [-- targets...]
kt_build() {
    local dir=$1
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S "$(kt_root)" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
    cmake --build "$dir" --parallel "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
}
