#!/bin/sh
# The loop a sysop would write instead: test every ZIP in a directory and, when it is
# sound, append its description to a list.
# Usage: unzip_loop.sh DIRECTORY LIST
dir=$1
list=$2
for archive in "$dir"/*.ZIP; do
  if unzip -tqq "$archive" >/dev/null 2>&1; then
    echo "${archive##*/}" >>"$list"
    unzip -p "$archive" FILE_ID.DIZ >>"$list" 2>/dev/null
  fi
done
