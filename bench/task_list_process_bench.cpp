// `kv task list` over 10,000 and 100,000 tasks served from loopback (each
// task with options, metadata and a last execution), in table and in JSON
// output, beside `curl -s URL | jq -c '.tasks[]'` of the same answer, in the
// same run. The 10,000 tasks come from the simulated server; the 100,000
// tasks are one prebuilt answer of the same records, sent as it is by a raw
// loopback server (seeding the simulated server with that many tasks takes
// many minutes). Each is timed as a whole process (start to exit, output
// discarded), and each reports its peak resident memory (the "peak_MB"
// counter, as /usr/bin/time gives it). The program prints the medians and
// ends with status 1 when kv takes more than 0.8 times as long as the curl
// and jq pipeline in JSON output over 10,000 tasks; the 100,000 tasks are
// reported only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "bench/process_benchmark.h"
#include "tests/fake/raw_server.h"
#include "tests/fake/sim_response.h"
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
// The size served as a prebuilt answer.
constexpr int kPrebuiltCount = 100000;

// The i-th task's record, without its last execution.
nlohmann::json TaskRecord(int i, const std::string& user) {
  char id[25];
  std::snprintf(id, sizeof id, "%08x%016x", 1700000000 + i, 2 * i);
  return {
      {"id", id},
      {"name", "task-" + std::to_string(i)},
      {"comment", "copy project " + std::to_string(i % 97) + " to the archive"},
      {"created_by", user},
      {"workflow_type", "active_archive"},
      {"workflow_action", "copy"},
      {"options", {{"priority", i % 10}, {"recursive", true}, {"parallel", 4}}},
      {"metadata",
       {{"task", {{"project", std::string("p").append(std::to_string(i % 97))}}}, {"files", {{"owner", "lab"}}}}},
      {"updated_at", "2024-01-12T10:20:30Z"},
  };
}

// The i-th task's last execution: done, every byte and node copied.
kvtest::SimExecutionStep LastStep(int i) {
  return {.progress = 0x20,
          .size_todo = 5000000000LL + i,
          .size_done = 5000000000LL + i,
          .nodes_todo = 100,
          .nodes_done = 100};
}

void SeedTasks(kvtest::TaskState& tasks, int count, const std::string& user) {
  for (int i = 0; i < count; ++i) {
    kvtest::SimTask& task = tasks.AddTask(TaskRecord(i, user));
    tasks.AddExecution(task.Id(), {LastStep(i)});
  }
}

// A whole "200 OK" answer of this JSON body, as the simulated server sends it.
std::string JsonAnswer(const nlohmann::json& body) {
  const kvtest::SimResponse response = kvtest::JsonResponse(200, body);
  return kvtest::Answer(200, "OK", {{"Content-Type", response.content_type}}, response.body);
}

// The simulated server's answer to the current-user call for user.
std::string CurrentUserAnswer(const std::string& user) {
  return JsonAnswer({{"id", 1},
                     {"user_id", 1001},
                     {"group_id", 100},
                     {"is_admin", false},
                     {"created_at", "2024-01-02T03:04:05Z"},
                     {"updated_at", "2024-01-02T03:04:05Z"},
                     {"username", user},
                     {"email", user + "@example.test"}});
}

// A raw loopback server scripted run by run: before a run, the paths the
// run will ask for, in order, each with its prebuilt answer; after it,
// whether the run asked for exactly those.
class ScriptedRuns {
 public:
  using Script = std::vector<std::pair<std::string, const std::string*>>;

  bool Start() { return server_.Start(); }
  void Stop() { server_.Stop(); }
  std::string BaseURL() const { return server_.BaseURL(); }

  void Prepare(const Script& script) {
    first_request_ = server_.RequestCount();
    expected_.clear();
    for (const auto& [path, answer] : script) {
      expected_.push_back(path);
      server_.Enqueue(*answer);
    }
  }

  bool AskedAsScripted() const {
    const std::vector<kvtest::CapturedRequest> requests = server_.Requests();
    if (requests.size() != first_request_ + expected_.size()) return false;
    for (size_t i = 0; i < expected_.size(); ++i) {
      const std::string& target = requests[first_request_ + i].target;
      if (target.substr(0, target.find('?')) != expected_[i]) return false;
    }
    return true;
  }

 private:
  kvtest::RawServer server_;
  size_t first_request_ = 0;
  std::vector<std::string> expected_;
};

// The whole answer the simulated server gives to the listing of count such
// tasks, built without seeding it (whose task lookups make seeding take time
// that grows with the square of the count).
std::string PrebuiltListing(int count, const std::string& user) {
  const kvtest::SimTime now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    char execution_id[32];
    std::snprintf(execution_id, sizeof execution_id, "%08x%016x", static_cast<unsigned>(seconds),
                  static_cast<unsigned>(i + 1));
    nlohmann::json record = TaskRecord(i, user);
    kvtest::SimExecution execution{
        .id = execution_id, .task_id = record["id"].get<std::string>(), .steps = {LastStep(i)}, .created = now};
    execution.Reach(now);
    record["last_execution"] = kvtest::ExecutionRecord(execution, nullptr);
    list.push_back(std::move(record));
  }
  return JsonAnswer({{"count", count}, {"tasks", std::move(list)}});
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

// A command to time, what must be done before each run of it (outside the
// time taken), and whether a run went as it should beside its exit status.
struct Case {
  std::string name;
  std::vector<std::string> command;
  std::function<void()> before_run = [] {};
  std::function<bool()> run_as_expected = [] { return true; };
};

void TimeProcess(benchmark::State& state, const Case& timed) {
  double peak_mb = 0;
  for (auto _ : state) {
    timed.before_run();
    const Run run = RunOnce(timed.command);
    if (run.status != 0) {
      state.SkipWithError(("exit status " + std::to_string(run.status)).c_str());
      break;
    }
    if (!timed.run_as_expected()) {
      state.SkipWithError("the run did not ask for what was scripted");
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
  // The prebuilt answers are sent once per request: each run is given its
  // copies just before it starts.
  const std::string prebuilt_user = "bench-prebuilt";
  const std::string prebuilt = PrebuiltListing(kPrebuiltCount, prebuilt_user);
  const std::string current_user = CurrentUserAnswer(prebuilt_user);
  const std::string tasks_path = "/api/v2/tasks";
  ScriptedRuns raw_server;
  if (!raw_server.Start()) {
    std::fprintf(stderr, "cannot start the raw loopback server\n");
    return 2;
  }
  const std::filesystem::path config_dir =
      std::filesystem::temp_directory_path() / ("kv-bench-" + std::to_string(::getpid()));
  const std::string url = server.BaseURL();
  std::printf("task lists of %zu sizes from %s, of %d tasks (%.1f MB) from %s\n", users.size(), url.c_str(),
              kPrebuiltCount, static_cast<double>(prebuilt.size()) / 1e6, raw_server.BaseURL().c_str());

  std::vector<Case> cases;
  // kv checks its token with the current-user call before it lists.
  const ScriptedRuns::Script kv_script = {{std::string(kvtest::SimServer::kUsersMePath), &current_user},
                                          {tasks_path, &prebuilt}};
  const ScriptedRuns::Script curl_script = {{tasks_path, &prebuilt}};
  const auto add_cases = [&](int count, const std::string& base_url, const std::string& user, bool scripted) {
    const auto before = [&raw_server, scripted](const ScriptedRuns::Script& script) -> std::function<void()> {
      if (!scripted) return [] {};
      return [&raw_server, script] { raw_server.Prepare(script); };
    };
    const std::function<bool()> check = [&raw_server, scripted] { return !scripted || raw_server.AskedAsScripted(); };
    const std::string token = std::string(kToken) + user;
    const std::vector<std::string> kv = {KV_BINARY, "-C", config_dir.string(), "--url", base_url, "--access-token",
                                         token};
    std::vector<std::string> json = kv, table = kv;
    json.insert(json.end(), {"--json", "task", "list"});
    table.insert(table.end(), {"task", "list"});
    const std::string size = std::to_string(count);
    cases.push_back({"KvJsonTaskList/" + size, json, before(kv_script), check});
    cases.push_back({"KvTableTaskList/" + size, table, before(kv_script), check});
    cases.push_back({"CurlPipeJq/" + size,
                     {"sh", "-c",
                      "curl -s -H 'Authorization: Bearer " + token + "' '" + base_url +
                          "/api/v2/tasks?all=false' | jq -c '.tasks[]'"},
                     before(curl_script), check});
  };
  for (const auto& [count, user] : users) add_cases(count, url, user, false);
  add_cases(kPrebuiltCount, raw_server.BaseURL(), prebuilt_user, true);
  for (const Case& timed : cases) {
    kvbench::RegisterProcessBenchmark(timed.name, kRuns, [&timed](benchmark::State& state) { TimeProcess(state, timed); });
  }

  kvbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  server.Stop();
  raw_server.Stop();
  std::filesystem::remove_all(config_dir);
  if (reporter.failed()) return 1;

  const auto compared = reporter.Compare(kKvName, kCurlJqName);
  if (!compared) return 0;
  std::printf("kv %.1f ms, curl | jq %.1f ms (medians of %d runs): ratio %.2f (allowed %.2f)\n", compared->median,
              compared->base_median, kRuns, compared->ratio, kAllowedRatio);
  return compared->ratio <= kAllowedRatio ? 0 : 1;
}
