#!/usr/bin/env bash
# One poller cycle against a raw JSON parse of the same answers: Google Benchmark times,
# then callgrind instruction counts of N runs of each (instrumentation on around the loop only).
# Usage: bench/poller/run.sh BENCH_POLLER_BINARY [N]
set -euo pipefail
bin="$1"
n="${2:-20}"
"$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
count() {
  local out
  out="$(mktemp)"
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$bin" "--instructions=$1" "$n" \
    >/dev/null 2>&1
  awk '/^totals:/ {print $2}' "$out"
  rm -f "$out"
}
parse="$(count parse)"
cycle="$(count cycle)"
echo "instructions for $n runs: raw parse $parse, poller cycle $cycle"
awk -v p="$parse" -v c="$cycle" 'BEGIN { printf "ratio cycle / raw parse: %.2fx (goal: within 2x)\n", c / p }'
