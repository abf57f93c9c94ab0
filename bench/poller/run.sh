#!/usr/bin/env bash
# One poller cycle against simdjson's parse of the same answers (the yardstick) and nlohmann's (the parser the
# program uses): Google Benchmark times, then callgrind instruction counts of N runs of each (instrumentation on
# around the loop only). The cycle has no goal.
# Usage: bench/poller/run.sh BENCH_POLLER_BINARY [N]
set -euo pipefail
bin="$1"
"$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$(dirname "$0")/../instructions.sh" "$bin" "${2:-20}" cycle simdjson nlohmann
