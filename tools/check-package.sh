#!/usr/bin/env bash
# Makes the Debian package of a build (cpack -G DEB), unpacks it into a scratch folder with
# dpkg-deb -x and checks what it holds: the programs, which answer --version and run over the
# sample collection of the package's own documentation; the manual pages, which name the
# package's documentation folder; QUIL.CFG and QUIL.DAT side by side in that folder.
#   check-package.sh [BUILD_DIR]   (build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
root=$(mktemp -d "${TMPDIR:-/tmp}/quillar-package-XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

rm -f "$build"/quillar_*.deb
if ! (cd "$build" && cpack -G DEB >"$root/cpack.log" 2>&1); then
  cat "$root/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
deb=$(ls "$build"/quillar_"$version"_*.deb) || fail "no quillar_${version}_*.deb made"
dpkg-deb -x "$deb" "$root/unpacked"
u=$root/unpacked
doc=/usr/share/doc/quillar
for file in usr/bin/quillar usr/bin/quilcmd usr/bin/quilexport usr/share/man/man1/quillar.1 \
    usr/share/man/man1/quilcmd.1 usr/share/man/man1/quilexport.1 "${doc#/}/README.md" "${doc#/}/QUIL.CFG" "${doc#/}/QUIL.DAT" \
    "${doc#/}/examples/make-collection.sh"; do
  [ -e "$u/$file" ] || fail "$file is not in $(basename "$deb")"
done
for program in quillar quilcmd quilexport; do
  out=$("$u/usr/bin/$program" --version) || fail "$program --version failed"
  [ "$out" = "$program $version" ] || fail "$program --version gave: $out"
done
grep -q "^\.IR $doc/ \.\$" "$u/usr/share/man/man1/quillar.1" || fail "quillar.1 does not name $doc"

# The unpacked quillar over the sample collection, with the QUIL.CFG and QUIL.DAT beside it.
bash "$u$doc/examples/make-collection.sh" "$root/run" >/dev/null
cp "$u$doc/QUIL.CFG" "$u$doc/QUIL.DAT" "$root/run/"
status=0
(cd "$root/run" && "$u/usr/bin/quillar" ZIPS >/dev/null 2>"$root/err") || status=$?
[ "$status" -eq 0 ] || fail "the unpacked quillar ended with status $status: $(cat "$root/err")"
grep -q "UTIL.ZIP" "$root/run/FILE.LST" || fail "the unpacked quillar listed nothing"
if grep -q '^quillar: warning: ' "$root/err"; then fail "$(cat "$root/err")"; fi
echo "package $(basename "$deb"): programs, manual pages and documentation checked"
