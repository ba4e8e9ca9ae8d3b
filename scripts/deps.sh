#!/usr/bin/env bash
# Installs the Debian packages the game needs, only when one is missing.
set -euo pipefail
PKGS=(
  cmake g++ make pkg-config
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libbullet-dev libopenal-dev
  libcurl4-openssl-dev libsqlite3-dev libpugixml-dev libstb-dev libglm-dev
  nlohmann-json3-dev libcli11-dev libtomlplusplus-dev libfontconfig-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev xvfb xauth sox libxtst6
  libcpp-httplib-dev python3
  desktop-file-utils appstream dpkg-dev
  clang libclang-rt-14-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
