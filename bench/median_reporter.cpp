/*
 * Picks the medians out of the runs on their way to the console and divides one by another on
 * request, so comparisons work only once the benchmarks have run.
 */
#include "bench/median_reporter.h"

#include <cstdio>

namespace kvbench {

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) failed_ = true;
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
      // The function name leaves out suffixes such as "/repeats:5", so Compare finds a benchmark
      // by its registered name.
      medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

std::optional<Comparison> MedianReporter::Compare(const std::string& name, const std::string& base) const {
  auto median = medians_.find(name);
  auto base_median = medians_.find(base);
  if (median == medians_.end() || base_median == medians_.end()) {
    std::printf("both benchmarks must run to compare them\n");
    return std::nullopt;
  }
  return Comparison{median->second, base_median->second, median->second / base_median->second};
}

}  // namespace kvbench
