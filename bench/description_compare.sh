#!/usr/bin/env bash
# A disc without ficheros.txt against the same archives with one, whole processes side by side:
#   qobcat --disc DESCRIBED count, no cache (the catalog built)    limit 3 s
#   qobcat --disc DESCRIBED count, cached                          limit 1.2 x the catalogued disc
#   qobcat --disc CATALOGUED count
# and the same three for images of the two discs (Rock Ridge).
# Usage: bench/description_compare.sh   (QOB_BENCH_RUNS=N sets the runs per command, default 7)
# The discs (10,000 archives, about 40 MB each) lie in bench/data/described/, which git ignores.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${QOB_BENCH_RUNS:-7}
build=$root/build-bench
data=$root/bench/data/described

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOB_BUILD_BENCH=ON -DQOB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qobcat >/dev/null
qobcat=$build/qobcat

if [ ! -f "$data/catalogued.iso" ]; then
  python3 "$root/bench/generate_description_disc.py" "$data"
  python3 "$root/scripts/make-disc-image.py" --names rockridge "$data/described" "$data/described.iso"
  python3 "$root/scripts/make-disc-image.py" --names rockridge "$data/catalogued" "$data/catalogued.iso"
fi

out=$(mktemp)
cache=$(mktemp -d)
trap 'rm -rf "$out" "$cache"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

# The median of runs of a command; before each, prepare (a command) runs untimed.
timed() {
  local prepare=$1; shift
  local times=()
  $prepare; "$@" >"$out"  # warm the page cache
  for _ in $(seq "$runs"); do
    $prepare
    times+=("$(elapsed "$out" "$@")")
  done
  printf '%s\n' "${times[@]}" | median
}
no_cache() { rm -rf "$cache/qobmenu"; }
keep_cache() { :; }

echo "$(XDG_CACHE_HOME=$cache "$qobcat" --disc "$data/described" count) titles; median of $runs runs; $(nproc) cores"
printf '%-12s %12s %12s %12s %8s\n' "disc" "built" "cached" "catalogued" "ratio"
for kind in folder image; do
  if [ "$kind" = folder ]; then described=$data/described; catalogued=$data/catalogued
  else described=$data/described.iso; catalogued=$data/catalogued.iso; fi
  built=$(timed no_cache env XDG_CACHE_HOME="$cache" "$qobcat" --disc "$described" count)
  cached=$(timed keep_cache env XDG_CACHE_HOME="$cache" "$qobcat" --disc "$described" count)
  plain=$(timed keep_cache env XDG_CACHE_HOME="$cache" "$qobcat" --disc "$catalogued" count)
  printf '%-12s %10s s %10s s %10s s %8.2f\n' "$kind" "$built" "$cached" "$plain" \
    "$(awk -v a="$cached" -v b="$plain" 'BEGIN { print a / b }')"
done
