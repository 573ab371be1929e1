#!/usr/bin/env bash
# Whole-process comparisons of qobcat against the standard tools on one large catalog, run side by side:
#   qobcat count FILE                      vs  wc -l FILE
#   qobcat list --text WORD (all systems)  vs  grep -ci WORD FILE
#   peak RSS of qobcat count FILE          vs  the file's size
#   qobcat list --text W --fold-accents    vs  qobcat list --text W (juego, uso; and musica against música, which
#                                              lists the same titles)
# Usage: bench/compare.sh [LINES]   (default 1000000; QOB_BENCH_RUNS=N sets the runs per command, default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
lines=${1:-1000000}
runs=${QOB_BENCH_RUNS:-7}
word=juego
build=$root/build-bench
file=$root/bench/data/catalog_$lines.txt

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOB_BUILD_BENCH=ON -DQOB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qobcat >/dev/null
qobcat=$build/qobcat

if [ ! -f "$file" ]; then
  mkdir -p "$(dirname "$file")"
  echo "generating $file ($lines lines)"
  python3 "$root/bench/generate_catalog.py" "$lines" "$file"
fi

# Output goes to a real file: GNU grep stops at its first match when it sees its output is /dev/null.
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Median wall-clock seconds of a command, its output thrown away; the runs of the two sides of a comparison
# alternate, so that a busy moment of the machine hits both.
. "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
wall() { elapsed "$out" "$@"; }
side_by_side() {  # name, limit, then the two commands separated by --
  local name=$1 limit=$2; shift 2
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  "${a[@]}" >"$out"; "${b[@]}" >"$out"  # warm the page cache and the binaries
  local ta=() tb=()
  for _ in $(seq "$runs"); do
    ta+=("$(wall "${a[@]}")")
    tb+=("$(wall "${b[@]}")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '%-34s %10s s %10s s %8.2f %6s\n' "$name" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print b / a }')" "$limit"
}

[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }

bytes=$(stat -c %s "$file")
echo "catalog: $file, $lines lines, $bytes bytes; median of $runs runs; $(nproc) cores"
echo "qobcat list finds $("$qobcat" list --file "$file" --text "$word" --systems dos,os2,win3,win95,win98,winnt,wince,linux | wc -l) titles; grep -ci $word counts $(grep -ci "$word" "$file") lines"
printf '%-34s %12s %12s %8s %6s\n' "comparison" "baseline" "qobcat" "ratio" "limit"
side_by_side "count vs wc -l" 2.0 wc -l "$file" -- "$qobcat" count "$file"
side_by_side "list --text vs grep -ci" 2.0 grep -ci "$word" "$file" -- \
  "$qobcat" list --file "$file" --text "$word" --systems dos,os2,win3,win95,win98,winnt,wince,linux

rss=()
for _ in $(seq 3); do rss+=("$( { /usr/bin/time -f '%M' "$qobcat" count "$file" >/dev/null; } 2>&1 | tail -n 1)"); done
peak_kb=$(printf '%s\n' "${rss[@]}" | sort -n | tail -n 1)
file_kb=$((bytes / 1024))
printf '%-34s %9s KB %9s KB %8.2f %6s\n' "peak RSS of count vs file size" "$file_kb" "$peak_kb" \
  "$(awk -v a="$file_kb" -v b="$peak_kb" 'BEGIN { print b / a }')" "1.5"

# The search that forgives accents against the text search, both in qobcat, on the same file.
all=(--systems dos,os2,win3,win95,win98,winnt,wince,linux)
printf '%-34s %12s %12s %8s %6s\n' "list --text W --fold-accents" "--text W" "folded" "ratio" "limit"
for pair in "juego juego" "uso uso" "música musica"; do
  read -r exact folded <<<"$pair"
  side_by_side "$folded vs $exact ($("$qobcat" list --file "$file" --text "$folded" --fold-accents "${all[@]}" | wc -l) titles)" 1.5 \
    "$qobcat" list --file "$file" --text "$exact" "${all[@]}" -- \
    "$qobcat" list --file "$file" --text "$folded" --fold-accents "${all[@]}"
done
