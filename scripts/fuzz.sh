#!/usr/bin/env bash
# Runs every fuzz target built in the folder given (make fuzz builds them) for
# FUZZ_SECONDS each (60 by default), from the seeds the test vault gives and
# the corpus earlier runs grew, and prints executions and findings. Exits 1
# when any target found a crash, a leak or a hang.
set -euo pipefail
build=${1:?usage: scripts/fuzz.sh BUILD_DIR}
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=$build/corpus
findings=$build/findings
mkdir -p "$corpus" "$findings"
"$build/fuzz_seeds" "$here/host/tests/fixtures/test-vector" "$corpus"

status=0
printf '%-22s %12s %10s %9s\n' target executions 'exec/s' findings
for binary in "$build"/fuzz_*; do
  target=$(basename "$binary")
  [[ $target == fuzz_seeds ]] && continue
  name=${target#fuzz_}
  mkdir -p "$corpus/$name" "$findings/$name"
  log=$build/$name.log
  before=$(find "$findings/$name" -type f | wc -l)
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$findings/$name/" "$corpus/$name" > "$log" 2>&1 || true
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  found=$(( $(find "$findings/$name" -type f | wc -l) - before ))
  printf '%-22s %12s %10s %9s\n' "$name" "$runs" "$rate" "$found"
  if (( found > 0 )); then
    status=1
    echo "  see $log and $findings/$name"
  fi
done
exit $status
