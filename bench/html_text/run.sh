#!/usr/bin/env bash
# The rich-text reading of each crafted input against an editor's HTML of the same length (the yardstick): Google
# Benchmark times, then callgrind instruction counts of N readings of each (instrumentation on around the loop
# only). Goal: each crafted input within 4x of the editor's HTML.
# Usage: bench/html_text/run.sh BENCH_HTML_TEXT_BINARY [N]
set -euo pipefail
bin="$1"
n="${2:-5}"
"$bin" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
for input in span_div deep_blocks formatting_blocks nested_tables links_in_items references less_than; do
  "$(dirname "$0")/../instructions.sh" "$bin" "$n" "$input" editor --goal 4
done
