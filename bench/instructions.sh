#!/usr/bin/env bash
# Callgrind instruction counts of one benchmark binary's two loops, and their ratio. The binary
# runs `--instructions=MODE N` with callgrind's instrumentation switched on around its loop only.
# Usage: bench/instructions.sh BINARY YARDSTICK_MODE SUBJECT_MODE N
set -euo pipefail
bin="$1" yardstick="$2" subject="$3" n="$4"
count() {
  local out
  out="$(mktemp)"
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$bin" "--instructions=$1" "$n" \
    >/dev/null 2>&1
  awk '/^totals:/ {print $2}' "$out"
  rm -f "$out"
}
base="$(count "$yardstick")"
measured="$(count "$subject")"
echo "instructions for $n runs: $yardstick $base, $subject $measured"
awk -v b="$base" -v m="$measured" -v s="$subject" -v y="$yardstick" \
  'BEGIN { printf "ratio %s / %s: %.2fx (goal: within 2x)\n", s, y, m / b }'
