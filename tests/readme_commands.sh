#!/usr/bin/env bash
# Runs the quillar, quilcmd and iconv commands of the README's examples as written, each on a
# fresh copy of the sample collection laid out as the README's /srv/bbs (under a scratch
# folder that stands for the root: QUILLAR_DRIVE_C points there and host paths starting
# /srv/bbs are moved below it). Each must end with status 0 and no warning or failure report.
# The FILE.LST each leaves is exported in every format and checked (check_exports.py).
# Also checks that the README's conversion of a QUIL.CFG with line feeds alone gives CR LF.
#   readme_commands.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/quillar-readme-XXXXXX")
trap 'cd / && rm -rf "$root"' EXIT
export PATH="$build_dir:$PATH" QUILLAR_DRIVE_C="$root" LANG=C
unset COMSPEC QUILLAR_DRIVE_E

lay_out() {
  cd "$root"
  rm -rf "$root/srv"
  mkdir -p "$root/srv/bbs/archive/uploads"
  bash "$source_dir/examples/make-collection.sh" "$root/srv/bbs" >/dev/null
  mv "$root/srv/bbs/ZIPS" "$root/srv/bbs/uploads"
  cp -r "$root/srv/bbs/uploads" "$root/srv/bbs/archive/uploads/incoming"
}

# Indented lines of the README that start a quillar, quilcmd, quilexport or iconv command, with their
# variable settings; the comments after them stay (bash reads them as comments).
mapfile -t commands < <(grep -E "^    ([A-Z_]+=[^ ]+ )*(quillar|quilcmd|quilexport|iconv) " "$source_dir/README.md")
[ ${#commands[@]} -ge 5 ] || { echo "found only ${#commands[@]} commands in README.md"; exit 1; }

failed=0
for line in "${commands[@]}"; do
  command=${line#    }
  command=${command//\/srv\/bbs/$root/srv/bbs}
  lay_out
  cd "$root/srv/bbs"
  if [[ $command == iconv* || $command == quilexport* ]]; then
    quillar uploads >/dev/null 2>&1 || true
  fi
  status=0
  bash -c "$command" </dev/null >"$root/out" 2>"$root/err" || status=$?
  if [ "$status" -ne 0 ] || grep -v -E '^quillar: [0-9]+ entr(y|ies): ' "$root/err" | grep -q '^quil[a-z]*: '; then
    echo "README command failed (status $status): ${line#    }"
    cat "$root/err"
    failed=1
  else
    echo "ok: ${line#    }"
  fi
  # The listing each command left exports in every format, as the file holds it.
  if [ -f FILE.LST ] && ! python3 "$source_dir/tests/support/check_exports.py" "$build_dir/quilexport"; then
    echo "the exports of the FILE.LST of: ${line#    }"
    failed=1
  fi
done

# The conversion the README gives for QUIL.CFG.
tr -d '\r' <"$source_dir/examples/QUIL.CFG" >"$root/QUIL.CFG"
(cd "$root" && sed -i 's/$/\r/' QUIL.CFG)
cmp "$root/QUIL.CFG" "$source_dir/examples/QUIL.CFG" || { echo "sed conversion differs"; failed=1; }
exit $failed
