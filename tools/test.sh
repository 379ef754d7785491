#!/usr/bin/env bash
# Installs the packages, builds the release and the sanitizer presets and runs the whole
# test suite on both. Both presets run even when the first fails; the script fails when
# either does. The real-world cases run only when QUILLAR_REALCASES names their folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh
failed=()
for preset in release asan; do
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" && ctest --preset "$preset"; }; then
    failed+=("$preset")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "tests failed on: ${failed[*]}" >&2
  exit 1
fi
