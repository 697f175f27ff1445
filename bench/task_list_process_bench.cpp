// `kv task list` over 10,000 tasks served from loopback (each task with
// options, metadata and a last execution), in table and in JSON output,
// beside `curl -s URL | jq -c '.tasks[]'` of the same answer, in the same
// run. Each is timed as a whole process (start to exit, output discarded),
// and each reports its peak resident memory (the "peak_MB" counter, as
// /usr/bin/time gives it). The program prints the medians and ends
// with status 1 when kv takes more than 0.8 times as long as the curl and jq
// pipeline in JSON output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program"
#endif

namespace {

constexpr int kRuns = 7;
constexpr double kAllowedRatio = 0.8;
constexpr const char* kToken = "bench-token";
constexpr const char* kUser = "bench";
constexpr const char* kKvName = "KvJsonTaskList/10000";
constexpr const char* kCurlJqName = "CurlPipeJq/10000";

void SeedTasks(kvtest::TaskState& tasks, int count, const char* user) {
  for (int i = 0; i < count; ++i) {
    char id[25];
    std::snprintf(id, sizeof id, "%08x%016x", 1700000000 + i, 2 * i);
    kvtest::SimTask& task = tasks.AddTask({
        {"id", id},
        {"name", "task-" + std::to_string(i)},
        {"comment", "copy project " + std::to_string(i % 97) + " to the archive"},
        {"created_by", user},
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

struct Run {
  int status = -1;
  double seconds = 0;
  double peak_mb = 0;
};

// Runs the command with its output thrown away; its time and the peak
// resident memory of that one process. The command runs under
// /usr/bin/time, which reports it: a child forked from this process would
// count this process's own memory as its peak.
Run RunOnce(const std::vector<std::string>& command) {
  const std::string peak_file =
      (std::filesystem::temp_directory_path() / ("kv-bench-peak-" + std::to_string(::getpid()))).string();
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", peak_file};
  timed.insert(timed.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (const std::string& word : timed) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  Run run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ifstream peak(peak_file);
  double kilobytes = 0;
  if (peak >> kilobytes) run.peak_mb = kilobytes / 1024.0;
  std::filesystem::remove(peak_file);
  return run;
}

void TimeProcess(benchmark::State& state, const std::vector<std::string>& command) {
  double peak_mb = 0;
  for (auto _ : state) {
    const Run run = RunOnce(command);
    if (run.status != 0) {
      state.SkipWithError(("exit status " + std::to_string(run.status)).c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
    peak_mb = std::max(peak_mb, run.peak_mb);
  }
  state.counters["peak_MB"] = peak_mb;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Each size is one user's list, so one server can serve several.
  const std::map<int, std::string> users = {{10000, kUser}};
  kvtest::SimServer server;
  for (const auto& [count, user] : users) server.AddToken(std::string(kToken) + user, user);
  server.WithState([&](kvtest::SimState& state) {
    for (const auto& [count, user] : users) SeedTasks(state.tasks, count, user.c_str());
  });
  if (auto error = server.Start()) {
    std::fprintf(stderr, "cannot start the simulated server: %s\n", error->Text().c_str());
    return 2;
  }
  const std::filesystem::path config_dir =
      std::filesystem::temp_directory_path() / ("kv-bench-" + std::to_string(::getpid()));
  const std::string url = server.BaseURL();
  std::printf("task lists of %zu sizes from %s\n", users.size(), url.c_str());

  std::vector<std::pair<std::string, std::vector<std::string>>> commands;
  for (const auto& [count, user] : users) {
    const std::vector<std::string> kv = {KV_BINARY, "-C", config_dir.string(), "--url", url, "--access-token",
                                         std::string(kToken) + user};
    std::vector<std::string> json = kv, table = kv;
    json.insert(json.end(), {"--json", "task", "list"});
    table.insert(table.end(), {"task", "list"});
    commands.emplace_back("KvJsonTaskList/" + std::to_string(count), json);
    commands.emplace_back("KvTableTaskList/" + std::to_string(count), table);
  }
  commands.emplace_back(kCurlJqName, std::vector<std::string>{
                                         "sh", "-c",
                                         "curl -s -H 'Authorization: Bearer " + std::string(kToken) + kUser + "' '" +
                                             url + "/api/v2/tasks?all=false' | jq -c '.tasks[]'"});
  for (const auto& [name, command] : commands) {
    benchmark::RegisterBenchmark(name.c_str(), [&command = command](benchmark::State& state) {
      TimeProcess(state, command);
    })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(kRuns)
        ->ReportAggregatesOnly(true);
  }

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
