/*
 * Hands the function over to Google Benchmark, which calls it later, so whatever it captures must
 * live until then.
 */
#include "bench/process_benchmark.h"

namespace kvbench {

void RegisterProcessBenchmark(const std::string& name, int runs, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(run))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(runs)
      ->ReportAggregatesOnly(true);
}

}  // namespace kvbench
