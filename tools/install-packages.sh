#!/usr/bin/env bash
# Installs what QUILLAR needs to build, test and run on Debian 12, from Debian's own sources.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make   # the build
  binutils                                # objdump: libzip's library name, at configure time
  libzip-dev zlib1g-dev libdeflate-dev    # ZIP archives read in process, inflated, CRC-32
  unzip arj                               # the archivers behind PKUNZIP and ARJ
  zip python3                             # making test and sample archives
  libgtest-dev libgmock-dev               # the test suite
  clang-14 libclang-rt-14-dev             # the fuzz targets (libFuzzer, sanitizers)
  dpkg-dev groff-base                     # the Debian package, the manual pages' check
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
