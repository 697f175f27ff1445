// Reading a 10,000-task and a 100,000-task list answer (about 2 MB and
// 20 MB: each task with options, metadata and its last execution) into the
// sdk's models, beside a plain nlohmann::json parse of the same bytes in the
// same run. The program ends with status 1 when reading the 10,000 tasks
// into models takes more than 1.5 times as long as their plain parse; the
// 100,000 tasks are reported only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "sdk/core/model_support.h"
#include "sdk/model_task.h"
#include "sdk/model_task_collection.h"
#include "sdk/model_task_execution.h"

namespace {

constexpr int kTasks = 10000;
constexpr int kManyTasks = 100000;
constexpr double kAllowedRatio = 1.5;
constexpr const char* kModelsName = "ReadTaskCollectionIntoModels";
constexpr const char* kParseName = "ParseWithNlohmannJson";

// An object id: 24 hexadecimal digits.
std::string ObjectId(unsigned seconds, unsigned serial) {
  // Eight digits of seconds, sixteen of serial and the closing NUL fill the 25 bytes: 1700000000
  // and 1 give 6553f100 followed by 0000000000000001.
  char id[25];
  std::snprintf(id, sizeof id, "%08x%016x", seconds, serial);
  return id;
}

// Fills the sdk's models and has them write the JSON, so both benchmarks read the very bytes the
// sdk produces. A list that cannot be written ends the program with status 2, before anything is
// timed.
std::string BuildAnswer(int count) {
  std::vector<sdk::Task> tasks;
  tasks.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    sdk::TaskOptions options;
    options.SetPriority(static_cast<float>(i % 10));
    options.SetRecursive(true);

    sdk::TaskMetadata metadata;
    metadata.SetTask({{"project", sdk::JsonValue(std::string("p").append(std::to_string(i % 97)))}});

    sdk::TaskExecution last;
    // Executions take odd serials and tasks even ones, so no two ids are alike: task 3 has serial
    // 6 and its execution 7.
    last.SetId(ObjectId(1700000000 + i, 2 * i + 1));
    last.SetProgress(32);
    // The LL suffix keeps the sum in 64 bits; these sizes do not fit a 32-bit int.
    last.SetSizeTodo(5000000000LL + i);

    sdk::Task task;
    task.SetId(ObjectId(1700000000 + i, 2 * i));
    task.SetName(std::string("t").append(std::to_string(i)));
    task.SetOptions(std::move(options));
    task.SetMetadata(std::move(metadata));
    task.SetLastExecution(std::move(last));
    tasks.push_back(std::move(task));
  }
  sdk::TaskCollection collection;
  collection.SetCount(count);
  collection.SetTasks(std::move(tasks));
  auto json = collection.MarshalJSON();
  if (!json) {
    std::fprintf(stderr, "cannot write the task list: %s\n", json.error().Text().c_str());
    std::exit(2);
  }
  return *json;
}

template <int kCount>
const std::string& Answer() {
  // Built on the first call for each size and kept until exit, so every repetition of both
  // benchmarks reads the same string.
  static const std::string answer = BuildAnswer(kCount);
  return answer;
}

template <int kCount>
void ReadTaskCollectionIntoModels(benchmark::State& state) {
  const std::string& body = Answer<kCount>();
  for (auto _ : state) {
    // A fresh collection each time, so the time per iteration includes freeing the models, as the
    // plain parse includes freeing its tree.
    sdk::TaskCollection collection;
    sdk::Status read = sdk::UnmarshalJSON(body, collection);
    // A set status means failure and is tested first, so the tasks are looked at only after a
    // successful read. The size check keeps a read that dropped tasks from passing as a fast one.
    if (read || collection.GetTasksOk().first->size() != static_cast<size_t>(kCount)) {
      state.SkipWithError(read ? read->Text().c_str() : "tasks missing");
      break;
    }
    benchmark::DoNotOptimize(collection);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

template <int kCount>
void ParseWithNlohmannJson(benchmark::State& state) {
  const std::string& body = Answer<kCount>();
  for (auto _ : state) {
    // With exceptions off, bad input gives a discarded value, which the next check turns into a
    // benchmark error.
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
      state.SkipWithError("nlohmann::json refused the task list");
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

// This name must stay the one main compares, and without repetitions there would be no median to
// compare.
BENCHMARK_TEMPLATE(ReadTaskCollectionIntoModels, kTasks)
    ->Name(kModelsName)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(ParseWithNlohmannJson, kTasks)
    ->Name(kParseName)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// The size in the name keeps this median under a key of its own; with the plain name it would
// overwrite the 10,000-task figure that decides the exit status.
BENCHMARK_TEMPLATE(ReadTaskCollectionIntoModels, kManyTasks)
    ->Name(std::string(kModelsName) + "/100000")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(ParseWithNlohmannJson, kManyTasks)
    ->Name(std::string(kParseName) + "/100000")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Asking for the sizes builds both answers here, before any benchmark starts, so their building
  // is never timed.
  std::printf("task list answers: %d tasks, %zu bytes; %d tasks, %zu bytes\n", kTasks, Answer<kTasks>().size(),
              kManyTasks, Answer<kManyTasks>().size());
  kvbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.failed()) return 1;

  const auto compared = reporter.Compare(kModelsName, kParseName);
  // A filter that leaves out either benchmark is no failure: there is just nothing to judge.
  if (!compared) return 0;
  std::printf("models %.2f ms, plain parse %.2f ms: ratio %.2f (allowed %.2f)\n", compared->median,
              compared->base_median, compared->ratio, kAllowedRatio);
  // The bound itself passes: 30 ms against 20 ms is 1.5 and gives status 0.
  return compared->ratio <= kAllowedRatio ? 0 : 1;
}
