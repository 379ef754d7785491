#!/usr/bin/env bash
# Installs, from Debian's own sources, what one use of QUILLAR needs on Debian 12:
#   install-packages.sh demo      build the programs and run them on the sample collection
#   install-packages.sh package   also make the Debian package (cpack -G DEB)
#   install-packages.sh [test]    everything: the test suite, the package, the fuzz targets
set -euo pipefail
set_name=${1:-test}

demo=(
  g++ cmake ninja-build pkg-config make   # the build
  binutils                                # objdump: libzip's library name, at configure time
  libzip-dev zlib1g-dev libdeflate-dev    # ZIP archives read in process, inflated, CRC-32
  libssl-dev                              # SHA-256 of the archives listed (libcrypto)
  libisal-dev                             # ZIP members checked by a streaming inflate
  unzip arj                               # the archivers behind PKUNZIP and ARJ
  liblhasa-dev                            # LZH archives read in process (LHA)
  unar nomarch                            # the readers behind ARC, PAK, ZOO and UNRAR
  lhasa jlha-utils p7zip-full             # LZH and RAR references and LZH archives for the tests
  zip python3                             # making test and sample archives
)
package=(
  dpkg-dev file                           # cpack's DEB generator: dpkg-shlibdeps, file
)
test=(
  libgtest-dev libgmock-dev               # the test suite
  clang-14 libclang-rt-14-dev             # the fuzz targets (libFuzzer, sanitizers)
  groff-base                              # the manual pages' check
)
case $set_name in
  demo) packages=("${demo[@]}") ;;
  package) packages=("${demo[@]}" "${package[@]}") ;;
  test) packages=("${demo[@]}" "${package[@]}" "${test[@]}") ;;
  *) echo "usage: install-packages.sh [demo|package|test]" >&2; exit 2 ;;
esac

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
