#!/bin/sh
# The same loop for ARJ archives: "arj t" tests, "arj e" extracts FILE_ID.DIZ into the
# current directory, whose text is appended to the list.
# Usage: arj_loop.sh DIRECTORY LIST (run in a scratch directory)
dir=$1
list=$2
for archive in "$dir"/*.ARJ; do
  if arj t "$archive" >/dev/null 2>&1; then
    echo "${archive##*/}" >>"$list"
    if arj e -y "$archive" FILE_ID.DIZ >/dev/null 2>&1; then
      cat FILE_ID.DIZ >>"$list"
      rm -f FILE_ID.DIZ
    fi
  fi
done
