#!/usr/bin/env bash
# Installs the packages, builds the release preset and runs QUILLAR over a scratch copy of
# the sample collection in examples/, then shows the FILE.LST it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh demo
cmake --preset release >/dev/null
cmake --build --preset release --target quillar quilcmd

work=$(mktemp -d "${TMPDIR:-/tmp}/quillar-demo-XXXXXX")
bash examples/make-collection.sh "$work"
echo "Sample collection built in $work"
cd "$work"
status=0
"$OLDPWD/build/quillar" ZIPS || status=$?
echo
echo "---- FILE.LST (code page 437, shown in UTF-8) ----"
iconv -f CP437 -t UTF-8 FILE.LST | tr -d '\r'
echo "---- exit status $status; the run's files stay in $work ----"
