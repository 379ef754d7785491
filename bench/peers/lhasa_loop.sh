#!/bin/sh
# The loop for LZH archives: "lhasa t" tests, "lhasa p" prints FILE_ID.DIZ, which is appended
# to the list. jlha stores names in small letters, and lhasa matches them as stored.
# Usage: lhasa_loop.sh DIRECTORY LIST
dir=$1
list=$2
for archive in "$dir"/*.LZH; do
  if lhasa t "$archive" >/dev/null 2>&1; then
    echo "${archive##*/}" >>"$list"
    lhasa pq "$archive" file_id.diz >>"$list" 2>/dev/null
  fi
done
