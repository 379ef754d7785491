#!/usr/bin/env bash
# Builds the sample collection into the directory given: ZIPS/ with ZIP and ARJ archives
# made from sources/, and beside it QUIL.CFG, QUIL.DAT, FILE.IDX and the target directories.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dest=${1:?usage: make-collection.sh DIRECTORY}
mkdir -p "$dest/ZIPS" "$dest/BAD" "$dest/NODESC" "$dest/COPY"
cp "$here/QUIL.CFG" "$here/QUIL.DAT" "$here/FILE.IDX" "$dest/"
zips=$(cd "$dest/ZIPS" && pwd)

make_zip() {  # name, files in the order they are stored
  local name=$1; shift
  (cd "$here/sources/$name" && zip -q -X "$zips/$name.ZIP" "$@")
}
make_arj() {
  local name=$1; shift
  (cd "$here/sources/$name" && arj a -y "$zips/$name.ARJ" "$@" >/dev/null)
}

make_zip UTIL FILE_ID.DIZ DSWEEP.DOC
make_zip BOXART FILE_ID.DIZ STARFALL.ANS
make_zip LONGLINE FILE_ID.DIZ LL.DOC
make_zip NODIZ NOTES.TXT
make_zip OLDGAME FILE_ID.DIZ GAME.DAT
make_zip BROKEN DATA.TXT FILE_ID.DIZ
make_arj LFDEMO FILE_ID.DIZ LFDEMO.TXT
make_arj TOOLS FILE_ID.DIZ TOOLS.DOC
cp "$here/sources/README.TXT" "$zips/"

# Damage BROKEN.ZIP: change one byte of its first member's compressed data.
python3 - "$zips/BROKEN.ZIP" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[30 + len("DATA.TXT") + 4] ^= 0x55
open(path, "wb").write(data)
PY

touch -d "1994-05-31 12:05" "$zips"/*
