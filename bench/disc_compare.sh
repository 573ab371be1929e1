#!/usr/bin/env bash
# A disc read from its image against the same disc read from its folder, whole processes side by side:
#   qobcat --disc IMAGE count            vs  qobcat --disc FOLDER count
#   qobcat --disc IMAGE install (100 MB) vs  qobcat --disc FOLDER install   (when qobcat has install)
#   the same two from a CHD of the image    vs  from the ISO image (second openings: the first unpacks the CHD's
#                                                data track into the cache, a scratch one here; timed apart)
# Usage: bench/disc_compare.sh   (QOB_BENCH_RUNS=N sets the runs per command, default 7)
# The generated disc (about 650 MB) and its image lie in bench/data/disc/, which git ignores.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${QOB_BENCH_RUNS:-7}
build=$root/build-bench
data=$root/bench/data/disc
folder=$data/folder
image=$data/disc.iso
codecs=${QOB_BENCH_CHD_CODECS:-cdlz,cdzl,cdfl}  # chdman's default; cdzl alone is made in a minute, cdlz in an hour
chd=$data/disc-${codecs//,/-}.chd

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOB_BUILD_BENCH=ON -DQOB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qobcat >/dev/null
qobcat=$build/qobcat

if [ ! -f "$image" ]; then
  echo "generating $folder and $image"
  python3 "$root/bench/generate_disc.py" "$folder"
  python3 "$root/scripts/make-disc-image.py" --names rockridge "$folder" "$image"
fi
if [ ! -f "$chd" ]; then
  echo "making $chd with the codecs $codecs"
  chdman createcd -c "$codecs" -i "$image" -o "$chd.part" >/dev/null 2>&1 && mv "$chd.part" "$chd"
fi

out=$(mktemp)
scratch=$(mktemp -d)
trap 'rm -rf "$out" "$scratch"' EXIT
export XDG_CACHE_HOME=$scratch/cache

. "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
wall() { elapsed "$out" "$@"; }
side_by_side() {  # name, then the two commands separated by --; a fresh destination before each run
  local name=$1; shift
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  rm -rf "$scratch/dest"; "${a[@]}" >"$out"; rm -rf "$scratch/dest"; "${b[@]}" >"$out"  # warm the page cache
  local ta=() tb=()
  for _ in $(seq "$runs"); do
    rm -rf "$scratch/dest"; ta+=("$(wall "${a[@]}")")
    rm -rf "$scratch/dest"; tb+=("$(wall "${b[@]}")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '%-30s %10s s %10s s %8.2f %6s\n' "$name" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print b / a }')" \
    "${limit:-1.3}"
}

echo "disc: $folder ($(du -sm "$folder" | cut -f1) MB), image $image ($(($(stat -c %s "$image") / 1048576)) MB)"
echo "catalog: $("$qobcat" --disc "$image" count) records; median of $runs runs; $(nproc) cores"
printf '%-30s %12s %12s %8s %6s\n' "comparison" "folder" "image" "ratio" "limit"
side_by_side "count" "$qobcat" --disc "$folder" count -- "$qobcat" --disc "$image" count
index=$(( $("$qobcat" --disc "$image" count) - 1 ))
if "$qobcat" --help | grep -q '^  install'; then
  side_by_side "install GRANDE.ZIP (100 MB)" "$qobcat" --disc "$folder" install "$index" --dest "$scratch/dest" -- \
    "$qobcat" --disc "$image" install "$index" --dest "$scratch/dest"
else
  echo "install: this qobcat has no install command"
fi
echo "CHD: $chd ($(($(stat -c %s "$chd") / 1048576)) MB)"
firsts=()
for _ in $(seq "$runs"); do
  rm -rf "$XDG_CACHE_HOME"
  firsts+=("$(wall "$qobcat" --disc "$chd" count)")
done
echo "first opening of the CHD (count, empty cache: unpacks the data track): $(printf '%s\n' "${firsts[@]}" | median) s"
cpu() { { /usr/bin/time -f '%e s wall, %U s user, %S s system, %M KB' "$@" >/dev/null; } 2>&1 | tail -n 1; }
echo "  one more, with /usr/bin/time: $(rm -rf "$XDG_CACHE_HOME"; cpu "$qobcat" --disc "$chd" count)"
echo "second opening, count, /usr/bin/time: CHD $(cpu "$qobcat" --disc "$chd" count); ISO $(cpu "$qobcat" --disc "$image" count)"
printf '%-30s %12s %12s %8s %6s\n' "comparison" "ISO" "CHD" "ratio" "limit"
limit=1.5 side_by_side "count" "$qobcat" --disc "$image" count -- "$qobcat" --disc "$chd" count
if "$qobcat" --help | grep -q '^  install'; then
  limit=1.5 side_by_side "install GRANDE.ZIP (100 MB)" "$qobcat" --disc "$image" install "$index" --dest "$scratch/dest" \
    -- "$qobcat" --disc "$chd" install "$index" --dest "$scratch/dest"
  rss() { rm -rf "$scratch/dest"; { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -n 1; }
  echo "peak RSS of install: ISO $(rss "$qobcat" --disc "$image" install "$index" --dest "$scratch/dest") KB," \
    "CHD $(rss "$qobcat" --disc "$chd" install "$index" --dest "$scratch/dest") KB"
fi
# The catalog of 300,000 lines is most of it, whatever the disc is read from: what the CHD adds is its hunk cache
# (8 hunks of 19,584 bytes) and its map (16 bytes a hunk).
rss_chd=$( { /usr/bin/time -f '%M' "$qobcat" --disc "$chd" count >/dev/null; } 2>&1 | tail -n 1)
echo "peak RSS of count from the CHD: $rss_chd KB"
rss_image=$( { /usr/bin/time -f '%M' "$qobcat" --disc "$image" count >/dev/null; } 2>&1 | tail -n 1)
rss_folder=$( { /usr/bin/time -f '%M' "$qobcat" --disc "$folder" count >/dev/null; } 2>&1 | tail -n 1)
echo "peak RSS of count: folder $rss_folder KB, image $rss_image KB"
