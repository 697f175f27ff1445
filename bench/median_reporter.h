// A console reporter for Google Benchmark that also keeps the median real
// time of each benchmark run with repetitions, for a program that compares
// two benchmarks of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kvbench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // Benchmark name -> median real time, in the benchmark's unit.
  const std::map<std::string, double>& medians() const { return medians_; }
  // Whether any run reported an error.
  bool failed() const { return failed_; }

 private:
  std::map<std::string, double> medians_;
  bool failed_ = false;
};

}  // namespace kvbench
