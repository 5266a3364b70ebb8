#pragma once
// The entry of the benchmarks that time a whole program: Google Benchmark's own flags,
// and "--program=PATH" to time another build of the program than the one beside them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

inline int RunProgramBenchmarks(int argc, char** argv, std::string& program) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--program=", 0) == 0) {
      program = arg.substr(10);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 1;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
