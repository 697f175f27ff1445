// `kv --json task list` over 10,000 tasks served from loopback (each task
// with options, metadata and a last execution), beside
// `curl -s URL | jq -c '.tasks[]'` of the same answer, in the same run. Both
// are timed as whole processes (start to exit, output read by the runner); the
// program prints the median of each and their ratio, and ends with status 1
// when kv takes more than 0.8 times as long as the curl and jq pipeline.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/process_runner.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program"
#endif

namespace {

constexpr int kTasks = 10000;
constexpr int kRuns = 7;
constexpr double kAllowedRatio = 0.8;
constexpr const char* kToken = "bench-token";
constexpr const char* kUser = "bench";
constexpr const char* kKvName = "KvJsonTaskList";
constexpr const char* kCurlJqName = "CurlPipeJq";

void SeedTasks(kvtest::TaskState& tasks) {
  for (int i = 0; i < kTasks; ++i) {
    char id[25];
    std::snprintf(id, sizeof id, "%08x%016x", 1700000000 + i, 2 * i);
    kvtest::SimTask& task = tasks.AddTask({
        {"id", id},
        {"name", "task-" + std::to_string(i)},
        {"comment", "copy project " + std::to_string(i % 97) + " to the archive"},
        {"created_by", kUser},
        {"workflow_type", "active_archive"},
        {"workflow_action", "copy"},
        {"options", {{"priority", i % 10}, {"recursive", true}, {"parallel", 4}}},
        {"metadata", {{"task", {{"project", "p" + std::to_string(i % 97)}}}, {"files", {{"owner", "lab"}}}}},
        {"updated_at", "2024-01-12T10:20:30Z"},
    });
    tasks.AddExecution(task.Id(), {{.progress = 0x20,
                                    .size_todo = 5000000000LL + i,
                                    .size_done = 5000000000LL + i,
                                    .nodes_todo = 100,
                                    .nodes_done = 100}});
  }
}

struct Commands {
  std::vector<std::string> kv;
  std::vector<std::string> curl_jq;
};

void TimeProcess(benchmark::State& state, const std::vector<std::string>& command) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status =
        kv::test::RunProcess(command.front(), {command.begin() + 1, command.end()}, kv::test::CurrentEnvironment())
            .status;
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) {
      state.SkipWithError(("exit status " + std::to_string(status)).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  kvtest::SimServer server;
  server.AddToken(kToken, kUser);
  server.WithState([](kvtest::SimState& state) { SeedTasks(state.tasks); });
  if (auto error = server.Start()) {
    std::fprintf(stderr, "cannot start the simulated server: %s\n", error->Text().c_str());
    return 2;
  }
  const std::filesystem::path config_dir =
      std::filesystem::temp_directory_path() / ("kv-bench-" + std::to_string(::getpid()));
  const std::string url = server.BaseURL();
  const Commands commands{
      .kv = {KV_BINARY, "-C", config_dir.string(), "--url", url, "--access-token", kToken, "--json", "task", "list"},
      .curl_jq = {"sh", "-c",
                  "curl -s -H 'Authorization: Bearer " + std::string(kToken) + "' '" + url +
                      "/api/v2/tasks?all=false' | jq -c '.tasks[]'"},
  };
  std::printf("task list: %d tasks from %s\n", kTasks, url.c_str());

  benchmark::RegisterBenchmark(kKvName, [&](benchmark::State& state) { TimeProcess(state, commands.kv); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(kRuns)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark(kCurlJqName, [&](benchmark::State& state) { TimeProcess(state, commands.curl_jq); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(kRuns)
      ->ReportAggregatesOnly(true);

  kvbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  server.Stop();
  std::filesystem::remove_all(config_dir);
  if (reporter.failed()) return 1;

  auto kv = reporter.medians().find(kKvName);
  auto curl_jq = reporter.medians().find(kCurlJqName);
  if (kv == reporter.medians().end() || curl_jq == reporter.medians().end()) {
    std::printf("both benchmarks must run to compare them\n");
    return 0;
  }
  const double ratio = kv->second / curl_jq->second;
  std::printf("kv %.1f ms, curl | jq %.1f ms (medians of %d runs): ratio %.2f (allowed %.2f)\n", kv->second,
              curl_jq->second, kRuns, ratio, kAllowedRatio);
  return ratio <= kAllowedRatio ? 0 : 1;
}
