#!/usr/bin/env bash
# Callgrind instruction counts of one benchmark binary's loops, and the subject's ratio to each of the others. The
# binary runs `--instructions=MODE N` with callgrind's instrumentation switched on around its loop only. A goal, when
# given, is judged against the first of the others, the yardstick. Instruction counts do not move with the machine's
# load: one run of each is the figure.
# Usage: bench/instructions.sh BINARY N SUBJECT YARDSTICK [OTHER...] [--goal RATIO]
set -euo pipefail
bin="$1" n="$2" subject="$3"
shift 3
others=() goal=""
while [ $# -gt 0 ]; do
  case "$1" in
    --goal) goal="$2"; shift 2 ;;
    *) others+=("$1"); shift ;;
  esac
done
count() {
  local out
  out="$(mktemp)"
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$bin" "--instructions=$1" "$n" \
    >/dev/null 2>&1
  awk '/^totals:/ {print $2}' "$out"
  rm -f "$out"
}
measured="$(count "$subject")"
awk -v m="$measured" -v s="$subject" -v n="$n" 'BEGIN { printf "instructions for %d runs: %s %d (%.0f a run)\n", n, s, m, m / n }'
for other in "${others[@]}"; do
  base="$(count "$other")"
  awk -v b="$base" -v m="$measured" -v s="$subject" -v o="$other" -v n="$n" \
    'BEGIN { printf "  %s %d (%.0f a run): %s / %s %.2fx\n", o, b, b / n, s, o, m / b }'
  if [ -n "$goal" ]; then
    awk -v b="$base" -v m="$measured" -v g="$goal" -v o="$other" \
      'BEGIN { printf "  goal: within %sx of %s ... %s\n", g, o, (m / b <= g ? "met" : "NOT met") }'
    goal=""
  fi
done
