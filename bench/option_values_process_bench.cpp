// `kv cp --no-run` given N values of one repeatable option, as a whole
// process: N `--callback=filter:ok.js` (each value reads the small script
// ok.js) beside N `--task-md=k=v`, for N of 12,500, 25,000 and 50,000. No
// SOURCE is given, so each run ends once its options are read, with
// "Required SOURCE not set" (status 2), which every run must print: a value
// kv rejected would end it sooner. The words go to kv through execv, no
// shell between, and the program runs in the script's folder, so that the
// words of 50,000 values fit the kernel's bound on a command line (ARG_MAX,
// a quarter of the stack limit). Each benchmark reports its median time and
// the time per value ("us_per_value"), which stays about the same from one
// N to the next when reading the values is linear in their number. The
// program ends with status 1 when 50,000 callbacks take more than 50 times
// as long as 50,000 metadata values: each callback opens and reads its file,
// which makes them about ten times as long, while a copy of the values so
// far for each new value would make them thousands of times as long.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/median_reporter.h"
#include "bench/process_benchmark.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program"
#endif

extern char** environ;

namespace {

constexpr int kRuns = 5;
constexpr double kAllowedRatio = 50;
constexpr int kCounts[] = {12500, 25000, 50000};
constexpr const char* kCallbackName = "KvCallbacks/50000";
constexpr const char* kMetadataName = "KvTaskMetadata/50000";
constexpr const char* kScript = "ok.js";
constexpr const char* kExpectedError = "Required SOURCE not set";

struct Run {
  int status = -1;
  double seconds = 0;
  std::string err;
};

// The bytes execve counts against ARG_MAX: every word and variable with its
// terminating NUL, and a pointer to each.
size_t CommandLineBytes(const std::vector<std::string>& words) {
  size_t bytes = 0;
  for (const std::string& word : words) bytes += word.size() + 1 + sizeof(char*);
  for (char** var = environ; *var != nullptr; ++var) bytes += std::string_view(*var).size() + 1 + sizeof(char*);
  return bytes;
}

// Runs kv with `words` (the program's name first) in `folder`, standard
// output thrown away and standard error kept in `err_file`.
Run RunOnce(const std::vector<std::string>& words, const std::filesystem::path& folder,
            const std::filesystem::path& err_file) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || err < 0 || ::dup2(null, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(KV_BINARY, argv.data());
    ::_exit(127);
  }
  Run run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ifstream err(err_file);
  run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return run;
}

struct Case {
  std::string name;
  std::vector<std::string> words;
  int values = 0;
};

void TimeProcess(benchmark::State& state, const Case& timed, const std::filesystem::path& folder) {
  const size_t bytes = CommandLineBytes(timed.words);
  const auto limit = static_cast<size_t>(::sysconf(_SC_ARG_MAX));
  if (bytes > limit) {
    state.SkipWithError(
        ("the command line takes " + std::to_string(bytes) + " bytes, past ARG_MAX " + std::to_string(limit)).c_str());
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const Run run = RunOnce(timed.words, folder, folder / "err.txt");
    if (run.status != 2 || run.err.find(kExpectedError) == std::string::npos) {
      state.SkipWithError(
          ("exit status " + std::to_string(run.status) + ", standard error: " + run.err.substr(0, 300)).c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
    seconds += run.seconds;
  }
  // The time per value, averaged over the iterations.
  state.counters["us_per_value"] =
      benchmark::Counter(seconds * 1e6 / timed.values, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv-bench-options-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / kScript) << "function filter(item) { return true; }\n";

  std::vector<Case> cases;
  for (const int count : kCounts) {
    const auto add = [&](const std::string& name, const std::string& value) {
      std::vector<std::string> words = {KV_BINARY, "-C", (folder / "config").string(), "cp", "--no-run"};
      words.insert(words.end(), static_cast<size_t>(count), value);
      cases.push_back({name + "/" + std::to_string(count), std::move(words), count});
    };
    add("KvCallbacks", std::string("--callback=filter:") + kScript);
    add("KvTaskMetadata", "--task-md=k=v");
  }
  for (const Case& timed : cases) {
    kvbench::RegisterProcessBenchmark(timed.name, kRuns, [&timed, &folder](benchmark::State& state) { TimeProcess(state, timed, folder); });
  }

  kvbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  if (reporter.failed()) return 1;

  const auto compared = reporter.Compare(kCallbackName, kMetadataName);
  if (!compared) return 0;
  std::printf("50,000 callbacks %.1f ms, 50,000 task metadata values %.1f ms (medians of %d runs): ratio %.1f "
              "(allowed %.0f)\n",
              compared->median, compared->base_median, kRuns, compared->ratio, kAllowedRatio);
  return compared->ratio <= kAllowedRatio ? 0 : 1;
}
