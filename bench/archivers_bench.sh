#!/usr/bin/env bash
# Micro-benchmark of PKUNZIP's ZIP path: 500 archives of about 20 KB, each holding a
# FILE_ID.DIZ, tested and extracted in process, beside `unzip -tqq` plus `unzip -p` in a shell
# loop over the same files. Usage: bench/archivers_bench.sh [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-500}
build=${BUILD:-build-archivers-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLAR_SANITIZE=OFF >/dev/null
cmake --build "$build" --target quillar_archivers quillar_platform >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O2 -Isrc bench/archivers_bench.cc "$build/libquillar_archivers.a" \
  "$build/libquillar_platform.a" $(pkg-config --libs libzip) -o "$work/archivers_bench"

mkdir -p "$work/src" "$work/zips" "$work/out-ours" "$work/out-unzip"
python3 - "$work" "$count" <<'PY'
import os, random, sys, zipfile
work, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(400)]
for n in range(count):
    text = b" ".join(rng.choice(words) for _ in range(3000))
    noise = bytes(rng.getrandbits(8) for _ in range(9000))
    with zipfile.ZipFile(os.path.join(work, "zips", "A%05d.ZIP" % n), "w",
                         zipfile.ZIP_DEFLATED) as z:
        z.writestr("FILE_ID.DIZ", b"Upload number %d\r\nA test archive\r\n" % n)
        z.writestr("README.TXT", text)
        z.writestr("DATA.BIN", noise)
PY
size=$(du -sk "$work/zips" | cut -f1)
echo "$count archives, $size KiB in all"

"$work/archivers_bench" "$work/out-ours" "$work"/zips/*.ZIP

start=$(date +%s.%N)
for f in "$work"/zips/*.ZIP; do
  unzip -tqq "$f" </dev/null >/dev/null
  unzip -p "$f" FILE_ID.DIZ </dev/null >"$work/out-unzip/FILE_ID.DIZ"
done
end=$(date +%s.%N)
python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); n=int(sys.argv[3]); \
print('unzip -tqq + unzip -p loop: %d archives: %.3f s (%.3f ms each)' % (n, s, s*1000/n))" \
  "$start" "$end" "$count"
