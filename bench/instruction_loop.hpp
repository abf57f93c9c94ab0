// The `main` of a bench that compares two loops: with `--instructions=MODE N` it runs one of them
// N times with callgrind's instrumentation switched on around the loop only (bench/instructions.sh
// reads the counts); otherwise it hands its flags to Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef KORVANE_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace korvane::bench {

// `once(mode)` runs one turn of the loop named `mode` and returns something that depends on its work.
template <typename Once>
int instruction_loop_main(int argc, char** argv, int default_runs, Once&& once) {
  if (argc >= 2 && std::strncmp(argv[1], "--instructions=", 15) == 0) {
    const std::string mode = argv[1] + 15;
    const int n = argc >= 3 ? std::atoi(argv[2]) : default_runs;
    std::size_t sink = 0;
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < n; ++i) sink += once(mode);
    CALLGRIND_STOP_INSTRUMENTATION;
    return sink == 0 ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace korvane::bench
