// Benchmarks that time whole processes by hand, for the process benches.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace kvbench {

// Registers `run` as a benchmark that sets each iteration's time itself
// (State::SetIterationTime): one iteration per run, `runs` runs, only their
// aggregates reported, in milliseconds.
void RegisterProcessBenchmark(const std::string& name, int runs, std::function<void(benchmark::State&)> run);

}  // namespace kvbench
