# Timing shared by the comparison scripts; sourced by them, not run.

# The median of the numbers read one a line, to three decimals.
median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m }'; }

# Runs a command with its standard output sent to the file named first; prints its wall-clock seconds.
elapsed() {
  local sink=$1 start end
  shift
  start=$(date +%s%N)
  "$@" >"$sink"
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", (e - s) / 1e9 }'
}
