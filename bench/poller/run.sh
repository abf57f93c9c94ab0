#!/usr/bin/env bash
# One poller cycle against a raw JSON parse of the same answers: Google Benchmark times,
# then callgrind instruction counts of N runs of each (instrumentation on around the loop only).
# Usage: bench/poller/run.sh BENCH_POLLER_BINARY [N]
set -euo pipefail
bin="$1"
"$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$(dirname "$0")/../instructions.sh" "$bin" parse cycle "${2:-20}"
