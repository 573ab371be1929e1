#!/usr/bin/env bash
# The shelf at scale: DISCS folder discs of TITLES titles each (their catalogs cut from one generate_catalog.py
# file), added to a fresh shelf and searched, side by side with the standard tools on the same catalogs:
#   qobcat shelf add (every disc)           vs  qobcat count, once per catalog (every catalog read)
#   the shelf file's size                   vs  the catalogs' size
#   qobcat shelf search W (all systems)     vs  LC_ALL=C grep -ci W over every catalog
#     for a common word, a rare word (put in one title of every 50th disc), two letters, and --fold-accents
# Each with its wall-clock and its CPU time (user + system, /usr/bin/time), medians of the runs.
# Usage: bench/shelf_compare.sh [DISCS [TITLES]]   (default 1000 x 2000; QOB_BENCH_RUNS=N runs per search, default 5)
# Slow (minutes): run by hand, never by ./test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
discs=${1:-1000}
titles=${2:-2000}
runs=${QOB_BENCH_RUNS:-5}
build=$root/build-bench
data=$root/bench/data/shelf_${discs}x${titles}
shelf=$root/bench/data/shelf_${discs}x${titles}.sqlite

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOB_BUILD_BENCH=ON -DQOB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qobcat >/dev/null
qobcat=$build/qobcat

if [ ! -f "$data/done" ]; then
  rm -rf "$data"
  mkdir -p "$data"
  echo "generating $discs discs of $titles titles in $data"
  python3 "$root/bench/generate_catalog.py" $((discs * titles)) "$data/all.txt"
  # One catalog per disc folder, cut at line ends (CR LF: split counts the LF).
  (cd "$data" && split -a 4 -d -l "$titles" all.txt part_ && rm all.txt)
  for part in "$data"/part_*; do
    number=${part##*_}
    mkdir -p "$data/disc_$number"
    mv "$part" "$data/disc_$number/ficheros.txt"
  done
  # The generator's words are all common: one title in every 50th disc becomes a rare one.
  for disc in "$data"/disc_*[05]0; do sed -i '0,/"Editor /s//"Zarzuela /' "$disc/ficheros.txt"; done
  touch "$data/done"
fi
catalogs=("$data"/disc_*/ficheros.txt)

out=$(mktemp)
cpu_file=$(mktemp)
trap 'rm -f "$out" "$cpu_file"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
wall() { elapsed "$out" "$@"; }
# One run: "WALL CPU", the CPU time being user + system of the command and the processes it waited for (the machine
# is shared, so the wall-clock time swings with the others' load while the CPU time holds).
timed() {
  local w
  w=$( { elapsed "$out" /usr/bin/time -f "%U %S" -o "$cpu_file" "$@"; } || true)
  echo "$w $(tail -n 1 "$cpu_file" | awk '{ printf "%.2f", $1 + $2 }')"
}
count_all() { for c in "${catalogs[@]}"; do "$qobcat" count "$c"; done; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

catalog_bytes=$(cat "${catalogs[@]}" | wc -c)
echo "$discs discs of $titles titles: ${#catalogs[@]} catalogs, $catalog_bytes bytes; $(nproc) cores"

# Adding: a fresh shelf, once (the page cache warmed first by one reading of every catalog). QOB_SHELF_KEEP=1 keeps
# the shelf of an earlier run and measures the searches only.
if [ "${QOB_SHELF_KEEP:-0}" = 1 ] && [ -f "$shelf" ]; then
  echo "searches only, on $shelf"
else
  count_all >/dev/null
  rm -f "$shelf" "$shelf-wal" "$shelf-shm"
  read -r t_count c_count < <(timed bash -c 'for c in "$@"; do "$0" count "$c"; done' "$qobcat" "${catalogs[@]}")
  read -r t_add c_add < <(timed "$qobcat" shelf --shelf "$shelf" add "$data")
  printf '%-44s %10s s %10s s %8s %6s\n' "" "baseline" "shelf" "ratio" "aim"
  printf '%-44s %10s s %10s s %8s %6s\n' "add all vs qobcat count of each catalog" "$t_count" "$t_add" \
    "$(ratio "$t_count" "$t_add")" "3.0"
  printf '%-44s %10s s %10s s %8s %6s\n' "  the same, CPU" "$c_count" "$c_add" "$(ratio "$c_count" "$c_add")" "3.0"
  t_unchanged=$(wall "$qobcat" shelf --shelf "$shelf" add "$data")
  printf '%-44s %10s   %10s s\n' "add all again (nothing changed)" "" "$t_unchanged"
  shelf_bytes=$(($(stat -c %s "$shelf") + $( [ -f "$shelf-wal" ] && stat -c %s "$shelf-wal" || echo 0)))
  printf '%-44s %10s B %10s B %8s\n' "shelf file vs catalogs" "$catalog_bytes" "$shelf_bytes" \
    "$(ratio "$catalog_bytes" "$shelf_bytes")"
fi

all=(--systems dos,os2,win3,win95,win98,winnt,wince,linux)
search_vs_grep() {  # name, then the shelf search's words; the last word is what grep looks for
  local name=$1; shift
  local words=("$@") text=${*: -1}
  "$qobcat" shelf --shelf "$shelf" search "${all[@]}" "${words[@]}" >"$out" || true
  local found; found=$(wc -l <"$out")
  LC_ALL=C grep -ci -- "$text" "${catalogs[@]}" >"$out" || true
  local ta=() tb=() ca=() cb=() w c
  for _ in $(seq "$runs"); do
    read -r w c < <(timed env LC_ALL=C grep -ci -- "$text" "${catalogs[@]}")
    ta+=("$w") ca+=("$c")
    read -r w c < <(timed "$qobcat" shelf --shelf "$shelf" search "${all[@]}" "${words[@]}")
    tb+=("$w") cb+=("$c")
  done
  local ma mb na nb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  na=$(printf '%s\n' "${ca[@]}" | median)
  nb=$(printf '%s\n' "${cb[@]}" | median)
  printf '%-44s %10s s %10s s %8s %6s %8s s %8s s %6s\n' "$name ($found titles)" "$ma" "$mb" "$(ratio "$ma" "$mb")" \
    "0.25" "$na" "$nb" "$(ratio "$na" "$nb")"
}
printf '%-44s %10s   %10s   %8s %6s %8s   %8s   %6s\n' "shelf search vs LC_ALL=C grep -ci" "grep" "shelf" "ratio" \
  "aim" "grep CPU" "shelf CPU" "ratio"
search_vs_grep "common word: juego" juego
search_vs_grep "rare word: zarzuela" zarzuela
search_vs_grep "two letters: ll" ll
search_vs_grep "--fold-accents musica" --fold-accents musica
