#!/usr/bin/env bash
# qobcat verify on a disc image against Info-ZIP's own test of the same archives, whole processes side by side:
#   qobcat --disc IMAGE verify     vs  unzip -tq over the archives of the unpacked folder (one unzip per folder,
#                                      its archives given as a wildcard: unzip tests them one after the other)
# then how often qobcat read each byte of the image, counted from its pread calls under strace (not timed), and
# qobcat's peak RSS.
# (and qobcat verify on the folder, for reference).
# Usage: bench/verify_compare.sh   (QOB_BENCH_RUNS=N sets the runs per command, default 5; QOB_BENCH_ARCHIVES and
# QOB_BENCH_MEGABYTES the disc, default 2000 archives, 650 MB)
# The generated disc and its image lie in bench/data/verify/, which git ignores.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${QOB_BENCH_RUNS:-5}
archives=${QOB_BENCH_ARCHIVES:-2000}
megabytes=${QOB_BENCH_MEGABYTES:-650}
build=$root/build-bench
data=$root/bench/data/verify/${archives}_${megabytes}
folder=$data/folder
image=$data/disc.iso

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOB_BUILD_BENCH=ON -DQOB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qobcat >/dev/null
qobcat=$build/qobcat

if [ ! -f "$image" ]; then
  echo "generating $folder and $image"
  mkdir -p "$data"
  python3 "$root/bench/generate_verify_disc.py" "$folder" --archives "$archives" --megabytes "$megabytes"
  python3 "$root/scripts/make-disc-image.py" --names rockridge "$folder" "$image" >/dev/null
fi

out=$(mktemp)
trace=$(mktemp)
trap 'rm -f "$out" "$trace"' EXIT

unzip_all() {  # every archive of the folder, tested by Info-ZIP: one unzip per folder of archives
  local status=0 dir
  for dir in "$folder"/D*/; do
    unzip -tq "$dir*.ZIP" >/dev/null || status=1
  done
  return $status
}

. "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
wall() { elapsed "$out" "$@"; }

archive_bytes=$(find "$folder" -name '*.ZIP' -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "disc: $archives archives, $archive_bytes bytes of archives; image $image ($(stat -c %s "$image") bytes)"
echo "median of $runs runs, the two sides alternating; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
"$qobcat" --disc "$image" verify >"$out" || true
tail -n 1 "$out"
unzip_all  # both warm the page cache
ta=() tb=() tc=()
for _ in $(seq "$runs"); do
  ta+=("$(wall unzip_all)")
  tb+=("$(wall "$qobcat" --disc "$image" verify)")
  tc+=("$(wall "$qobcat" --disc "$folder" verify)")
done
ma=$(printf '%s\n' "${ta[@]}" | median)
mb=$(printf '%s\n' "${tb[@]}" | median)
mc=$(printf '%s\n' "${tc[@]}" | median)
printf '%-34s %10s s\n' "unzip -tq (folder)" "$ma"
printf '%-34s %10s s\n' "qobcat --disc IMAGE verify" "$mb"
printf '%-34s %10s s\n' "qobcat --disc FOLDER verify" "$mc"
printf '%-34s %10.2f   (limit 1.10)\n' "ratio" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print b / a }')"

# Every pread of the image file, for verify and for count (which only opens the image and reads the catalog): the
# bytes read in all, the distinct bytes, and what verify reads beyond opening the image against the archives' bytes.
preads() {  # the command's preads of the image as "offset size" lines
  strace -f -qq -e trace=openat,pread64 -e signal=none -s 0 -o "$trace" "$@" >/dev/null || true
  python3 - "$trace" "$image" <<'PY'
import re, sys
fds = set()
for line in open(sys.argv[1]):
    m = re.search(r'openat\(.*"(.*)", .*\)\s+=\s+(\d+)', line)
    if m and m.group(1) == sys.argv[2]:
        fds.add(int(m.group(2)))
    m = re.search(r'pread64\((\d+), .*, (\d+), (\d+)\)\s+=\s+(\d+)', line)
    if m and int(m.group(1)) in fds:
        print(m.group(3), m.group(4))
PY
}
preads "$qobcat" --disc "$image" count >"$out.count"
preads "$qobcat" --disc "$image" verify >"$out.verify"
python3 - "$out.count" "$out.verify" "$archive_bytes" <<'PY'
import sys
def load(path):
    return [tuple(map(int, line.split())) for line in open(path)]
def distinct(ranges):
    total, end = 0, 0
    for start, n in sorted(ranges):
        if start + n > end:
            total += start + n - max(start, end)
            end = start + n
    return total
opening, verify, archive_bytes = load(sys.argv[1]), load(sys.argv[2]), int(sys.argv[3])
read = sum(n for _, n in verify)
own = read - sum(n for _, n in opening)
print(f"image bytes read by verify: {read} in {len(verify)} preads, {distinct(verify)} distinct")
print(f"  of them opening the image and reading the catalog (as count does): {sum(n for _, n in opening)}")
print(f"  the archives' own reads: {own}, against {archive_bytes} bytes of archives: {own / archive_bytes:.4f} x")
PY
rm -f "$out.count" "$out.verify"
rss=$( { /usr/bin/time -f '%M' "$qobcat" --disc "$image" verify >/dev/null; } 2>&1 | tail -n 1)
echo "peak RSS of qobcat verify: $rss KB"
