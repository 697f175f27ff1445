// A console reporter for Google Benchmark that also keeps the median real
// time of each benchmark run with repetitions, for a program that compares
// two benchmarks of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvbench {

// The medians of a benchmark and of the one it is compared with, and their
// ratio.
struct Comparison {
  double median = 0;
  double base_median = 0;
  double ratio = 0;
};

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // `name` compared with `base`; none, with a line saying so on standard
  // output, when either did not run (a filter left it out).
  std::optional<Comparison> Compare(const std::string& name, const std::string& base) const;

  // Benchmark name -> median real time, in the benchmark's unit.
  const std::map<std::string, double>& medians() const { return medians_; }
  // Whether any run reported an error.
  bool failed() const { return failed_; }

 private:
  std::map<std::string, double> medians_;
  bool failed_ = false;
};

}  // namespace kvbench
