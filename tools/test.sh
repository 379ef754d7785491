#!/usr/bin/env bash
# Installs the packages, builds the release and the sanitizer presets and runs the whole
# test suite on both, makes the Debian package of the release build and checks it unpacked,
# then runs the fuzz targets over their seeds and for 20 seconds each. All of them run even
# when one fails; the script fails when any does. The real-world cases run only when
# QUILLAR_REALCASES names their folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh test
failed=()
for preset in release asan; do
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" && ctest --preset "$preset"; }; then
    failed+=("$preset")
  fi
done
bash tools/check-package.sh build || failed+=(package)
bash tools/fuzz.sh 20 || failed+=(fuzz)
if [ ${#failed[@]} -gt 0 ]; then
  echo "tests failed on: ${failed[*]}" >&2
  exit 1
fi
