// Runs a program to its end and gives what it printed and how it ended.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

// The child's whole environment, name -> value.
using Environment = std::map<std::string, std::string>;

struct ProcessResult {
  int status = -1;         // exit status; -1 when the program did not exit
  int signal = 0;          // the signal that ended it; 0 when it exited
  bool timed_out = false;  // it was killed for overrunning its time
  // The most memory the program held at once (its peak resident size, in KiB),
  // of this run alone. The kernel starts it from the peak resident size the
  // process that started it (this one) had reached, so it is never below that.
  long max_rss_kib = 0;
  std::string out;
  std::string err;
};

// Where the child's standard output goes.
enum class OutputTo {
  kCapture,     // a file, read back into ProcessResult::out
  kDevFull,     // /dev/full: every write fails with ENOSPC
  kDevNull,     // /dev/null: a long output written and not kept
  kClosed,      // no standard output at all
  kGoneReader,  // a pipe whose reading end is already closed (EPIPE, SIGPIPE)
};

struct ProcessOptions {
  // Standard input; none: /dev/null.
  std::optional<std::string> input = std::nullopt;
  // Standard output; ProcessResult::out stays empty unless it is captured.
  OutputTo output = OutputTo::kCapture;
  // Past this the program is killed (SIGKILL) and timed_out set.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

// The signals a program started here gets at their default actions and not
// blocked, whatever this process does with them or was started with: SIGPIPE
// as a shell leaves it, SIGINT and SIGQUIT as a shell gives them to a job it
// starts in the foreground (a script that starts this process in the
// background has them ignored). A test that wants one ignored says so itself.
inline constexpr std::array<int, 3> kSignalsAtDefault = {SIGPIPE, SIGINT, SIGQUIT};

// Runs `program` with `args` (without the program itself) and exactly `env`,
// kSignalsAtDefault at their default actions and not blocked. A program without a slash is looked up in
// this process's PATH. A program that cannot be started gives status 127.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const Environment& env,
                         const ProcessOptions& options = {});

// A program started and left running; the test waits for its end or ends
// it. What is still running when this goes is killed (SIGKILL) and reaped.
class RunningProcess {
 public:
  RunningProcess(const std::string& program, const std::vector<std::string>& args, const Environment& env,
                 const std::optional<std::string>& input = std::nullopt, OutputTo output = OutputTo::kCapture);
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  // Sends `signal` while it runs.
  void Kill(int signal);
  // Its process id while it runs (-1 when it could not be started), to look
  // at it under /proc.
  int pid() const { return pid_; }
  // Waits for its end, at most `timeout` before killing it, and gives what it
  // printed; once only.
  ProcessResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  struct Files;
  std::unique_ptr<Files> files_;
  int pid_ = -1;
  std::string start_error_;
};

// This process's own environment, to hand on as it is or changed.
Environment CurrentEnvironment();

}  // namespace kv::test
