#!/usr/bin/env bash
# Builds the release binary (when needed) and runs the benchmark; prints one table.
# QUILLAR=path measures another binary; further arguments go to bench.py (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${QUILLAR:-}" ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target quillar >/dev/null
  QUILLAR=$PWD/build/quillar
fi
exec python3 bench/bench.py --quillar "$QUILLAR" "$@"
