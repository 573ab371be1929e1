#!/usr/bin/env bash
# A disc image read from inside a zip against the image itself, whole processes side by side:
#   first opening:  qobcat --disc IMAGE.zip count (a fresh cache: one pass builds the index)  vs  unzip -p IMAGE.zip
#   second opening: qobcat --disc IMAGE.zip count / install (100 MB)                         vs  the same on IMAGE.iso
# and the peak RSS of each. Usage: bench/zipped_compare.sh   (QOB_BENCH_RUNS=N, default 5)
# Uses the disc of disc_compare.sh (bench/data/disc/, made if missing) and zips its image there with Info-ZIP's
# default level.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${QOB_BENCH_RUNS:-5}
build=$root/build-bench
data=$root/bench/data/disc
folder=$data/folder
image=$data/disc.iso
zipped=$data/disc.zip

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOB_BUILD_BENCH=ON -DQOB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qobcat >/dev/null
qobcat=$build/qobcat

if [ ! -f "$image" ]; then
  echo "generating $folder and $image"
  python3 "$root/bench/generate_disc.py" "$folder"
  python3 "$root/scripts/make-disc-image.py" --names rockridge "$folder" "$image"
fi
if [ ! -f "$zipped" ]; then
  (cd "$data" && zip -q disc.zip disc.iso)
fi

out=$(mktemp)
scratch=$(mktemp -d)
trap 'rm -rf "$out" "$scratch"' EXIT
export XDG_CACHE_HOME=$scratch/cache

. "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
wall() { elapsed "$out" "$@"; }
fresh() { rm -rf "$scratch/dest" "$XDG_CACHE_HOME"; }
again() { rm -rf "$scratch/dest"; }
side_by_side() {  # name, limit, how to prepare each run (fresh or again), then the two commands separated by --
  local name=$1 limit=$2 prepare=$3; shift 3
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  "$prepare"; "${a[@]}" >"$out"; "$prepare"; "${b[@]}" >"$out"  # warm the page cache
  local ta=() tb=()
  for _ in $(seq "$runs"); do
    "$prepare"; ta+=("$(wall "${a[@]}")")
    "$prepare"; tb+=("$(wall "${b[@]}")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '%-34s %10s s %10s s %8.2f %6s\n' "$name" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print b / a }')" "$limit"
}
rss() { { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -n 1; }

echo "image $image ($(($(stat -c %s "$image") / 1048576)) MB), zipped $zipped ($(($(stat -c %s "$zipped") / 1048576)) MB)"
echo "catalog: $("$qobcat" --disc "$image" count) records; median of $runs runs; $(nproc) cores"
printf '%-34s %12s %12s %8s %6s\n' "comparison" "reference" "zipped" "ratio" "limit"
side_by_side "first opening vs unzip -p" 1.2 fresh sh -c "unzip -p '$zipped' >/dev/null" -- "$qobcat" --disc "$zipped" count
fresh; "$qobcat" --disc "$zipped" count >/dev/null
side_by_side "count, second opening" 1.5 again "$qobcat" --disc "$image" count -- "$qobcat" --disc "$zipped" count
index=$(( $("$qobcat" --disc "$image" count) - 1 ))
side_by_side "install GRANDE.ZIP (100 MB)" 1.5 again "$qobcat" --disc "$image" install "$index" --dest "$scratch/dest" -- \
  "$qobcat" --disc "$zipped" install "$index" --dest "$scratch/dest"
echo "index: $(du -k "$XDG_CACHE_HOME"/qobmenu/images/*.zidx | cut -f1) KB," \
  "catalog kept beside it: $(du -k "$XDG_CACHE_HOME"/qobmenu/images/*.kept | cut -f1) KB"
cpu() { { /usr/bin/time -f '%e s wall, %U s user, %S s system' "$@" >/dev/null; } 2>&1 | tail -n 1; }
echo "count, /usr/bin/time: image $(cpu "$qobcat" --disc "$image" count); zipped $(cpu "$qobcat" --disc "$zipped" count)"
again
echo "install, /usr/bin/time: image $(cpu "$qobcat" --disc "$image" install "$index" --dest "$scratch/dest");" \
  "zipped $(again; cpu "$qobcat" --disc "$zipped" install "$index" --dest "$scratch/dest")"
rss_iso=$(rss "$qobcat" --disc "$image" count)
fresh
rss_first=$(rss "$qobcat" --disc "$zipped" count)
rss_second=$(rss "$qobcat" --disc "$zipped" count)
again
rss_install_iso=$(rss "$qobcat" --disc "$image" install "$index" --dest "$scratch/dest")
again
rss_install=$(rss "$qobcat" --disc "$zipped" install "$index" --dest "$scratch/dest")
echo "peak RSS of count: image $rss_iso KB, zipped first opening $rss_first KB, second $rss_second KB"
echo "peak RSS of install: image $rss_install_iso KB, zipped $rss_install KB"
