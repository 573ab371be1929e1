#!/usr/bin/env bash
# Whole-process comparison of the in-process installer against Info-ZIP unzip on one large archive:
#   qobcat install 0 --dest DIR   vs   unzip -o -q -d DIR ARCHIVE     (a fresh DIR for every run)
#   peak RSS of qobcat install
# The archive: about MEGABYTES MB in 2,000 files of mixed compressibility (text, half zeros, random), DOS names.
# Usage: bench/install_compare.sh [MEGABYTES]   (default 150; QOB_BENCH_RUNS=N pairs of runs, default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
megabytes=${1:-150}
runs=${QOB_BENCH_RUNS:-7}
build=$root/build-bench
disc=$root/bench/data/install_disc_$megabytes
archive=$disc/JUEGOS/BIG.ZIP

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOB_BUILD_BENCH=ON -DQOB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qobcat >/dev/null
qobcat=$build/qobcat

if [ ! -f "$archive" ]; then
  echo "generating $archive (about $megabytes MB in 2,000 files)"
  mkdir -p "$disc/JUEGOS"
  python3 "$root/tests/support/make_archives.py" "$disc/JUEGOS" big "$megabytes"
fi
if [ ! -f "$disc/MENU/ficheros.txt" ]; then
  mkdir -p "$disc/MENU"
  printf '1;"BIG.ZIP";"Archivo grande";"1";"*";"x";"3";"D";"x";0;"\\JUEGOS";"x";0;1;1;"[1] T"\r\n' \
    >"$disc/MENU/ficheros.txt"
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
# Wall-clock seconds of one run into a fresh folder (removing the last one is not timed).
wall() {
  rm -rf "$work/out"
  sync
  elapsed /dev/null "$@"
}
installer() { (cd "$disc/MENU" && "$qobcat" install 0 --dest "$work/out"); }
# Status 1 is a warning (the DOS archive separates folders with backslashes, which unzip follows).
extractor() { unzip -o -q -d "$work/out" "$archive" 2>/dev/null || [ $? -eq 1 ]; }

installer >/dev/null; extractor  # warm the page cache and the binaries
ti=() tu=()
for _ in $(seq "$runs"); do  # alternating, so that a busy moment of the machine hits both
  tu+=("$(wall extractor)")
  ti+=("$(wall installer)")
done
mu=$(printf '%s\n' "${tu[@]}" | median)
mi=$(printf '%s\n' "${ti[@]}" | median)

rm -rf "$work/out"
peak_kb=$( (cd "$disc/MENU" && /usr/bin/time -f '%M' "$qobcat" install 0 --dest "$work/out" 2>&1 >/dev/null) | tail -n 1)
files=$(find "$work/out" -type f | wc -l)
bytes=$(du -sb "$work/out" | cut -f1)

echo "archive: $archive, $(stat -c %s "$archive") bytes, $files files, $bytes bytes unpacked; median of $runs pairs; $(nproc) cores"
printf '%-40s %10s %10s %8s %6s\n' "comparison" "unzip" "qobcat" "ratio" "limit"
printf '%-40s %8s s %8s s %8.2f %6s\n' "install vs unzip -o -q -d" "$mu" "$mi" \
  "$(awk -v a="$mu" -v b="$mi" 'BEGIN { print b / a }')" "1.2"
printf '%-40s %19s KB %8s %6s\n' "peak RSS of qobcat install" "$peak_kb" "" "65536"
echo "qobcat runs: ${ti[*]}"
echo "unzip runs:  ${tu[*]}"
