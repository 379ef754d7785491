#!/usr/bin/env bash
# Installs the packages, builds the release and the sanitizer presets and runs the whole
# test suite on both; then the fuzz targets over their seeds and for 20 seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh
for preset in release asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
bash tools/fuzz.sh 20
