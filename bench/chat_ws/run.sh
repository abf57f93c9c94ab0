#!/usr/bin/env bash
# The gateway's work on one "message" frame against a raw JSON parse of it: Google Benchmark
# times, then callgrind instruction counts of N frames each (instrumentation on around the loop only).
# Usage: bench/chat_ws/run.sh BENCH_CHAT_FRAME_BINARY [N]
set -euo pipefail
bin="$1"
"$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$(dirname "$0")/../instructions.sh" "$bin" parse frame "${2:-1000}"
