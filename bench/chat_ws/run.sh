#!/usr/bin/env bash
# The gateway's work on one "message" frame against simdjson's parse of it (the yardstick) and nlohmann's (the
# parser the program uses): Google Benchmark times, then callgrind instruction counts of N frames each
# (instrumentation on around the loop only). Goal: within 2x of simdjson's parse.
# Usage: bench/chat_ws/run.sh BENCH_CHAT_FRAME_BINARY [N]
set -euo pipefail
bin="$1"
"$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$(dirname "$0")/../instructions.sh" "$bin" "${2:-1000}" frame simdjson nlohmann --goal 2
