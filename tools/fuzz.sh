#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, ASan and UBSan), runs each once
# over its seeds, then fuzzes each for SECONDS (default 60), all at once. The corpus each run
# grows is kept in build-fuzz/corpus/NAME, logs in build-fuzz/logs, inputs that fail in
# build-fuzz/findings. Exits non-zero when any target found a fault.
#   bash tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

bash tools/install-packages.sh test
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz

out=build-fuzz
mkdir -p "$out/logs" "$out/findings"
# Scratch files on a memory file system where there is one: the interpreter syncs every copy.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
declare -A pids
for binary in "$out"/fuzz/*_fuzz; do
  name="$(basename "$binary" _fuzz)"
  mkdir -p "$out/corpus/$name"
  # -timeout: an input that runs this long counts as a hang.
  "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name-" "$out/corpus/$name" "fuzz/seeds/$name" \
    >"$out/logs/$name.log" 2>&1 &
  pids[$name]=$!
done

# For the same time, random worlds over the sanitizer build of the programs, run every way
# (default, QUILLAR_PLAIN=1, COMSPEC): a difference between the ways or a sanitizer report
# fails; each such world is kept, shrunk, in build-fuzz/findings/worlds.
python3 tests/worlds/same_outcome.py --quillar "$out/quillar" --quilcmd "$out/quilcmd" \
  --seconds "$seconds" --first "$(( $(date +%s) % 100000 * 1000 ))" --jobs 4 \
  --keep "$out/findings/worlds" >"$out/logs/worlds.log" 2>&1 &
pids[worlds]=$!

echo "fuzzing each target for ${seconds}s:"
passed=0 failed=0
for name in $(printf '%s\n' "${!pids[@]}" | sort); do
  if wait "${pids[$name]}"; then
    verdict="no fault" passed=$((passed + 1))
  else
    verdict="FAULT (see $out/logs/$name.log)" failed=$((failed + 1))
    grep -E -A12 'fuzz check failed|^lost by|^overwritten by|ERROR: (libFuzzer|AddressSanitizer)|runtime error|^world .* differs' \
      "$out/logs/$name.log" | head -n 30 >&2 || true
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p;s/^same_outcome: \([0-9]*\) worlds.*/\1/p' \
    "$out/logs/$name.log")"
  printf 'fuzz %-14s %10s executions: %s\n' "$name" "${runs:-?}" "$verdict"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
