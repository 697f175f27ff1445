/*
 * Starts a child with posix_spawn, gives it files or devices as its standard streams and collects
 * how it ended. RunningProcess holds three unnamed files for its lifetime: the input is written
 * before the spawn, and the captured texts are read only after Wait has reaped the child. A pid_
 * above zero means a child still to be reaped; Wait sets it to -1, after which Kill and the
 * destructor do nothing.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace kv::test {
namespace {

// An unnamed file in the temporary folder: nothing is left behind, and the
// child can write any amount to it without a reader to keep up.
class AnonymousFile {
 public:
  // mkostemp fills in the X characters of pattern in place, so pattern then names the file to
  // unlink. When it fails, fd_ is negative, and writing and reading do nothing.
  AnonymousFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-process-XXXXXX").string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(pattern.c_str());
  }
  ~AnonymousFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  AnonymousFile(const AnonymousFile&) = delete;
  AnonymousFile& operator=(const AnonymousFile&) = delete;

  int fd() const { return fd_; }

  // The child's standard input is a duplicate of fd_ and shares its file offset. Without the seek
  // back to 0 it would start at the end of the text and read nothing.
  void WriteAll(const std::string& text) {
    for (size_t done = 0; fd_ >= 0 && done < text.size();) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::lseek(fd_, 0, SEEK_SET);
  }

  // pread with its own position does not depend on the shared offset, which the child's writes
  // have moved to the end of its output.
  std::string ReadAll() const {
    std::string text;
    char buffer[65536];
    for (off_t at = 0; fd_ >= 0;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return text;
  }

 private:
  int fd_ = -1;
};

// Waits for `pid` at most `timeout`, then kills it; its wait status, and its
// resource use in `usage`.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout, bool& timed_out, rusage& usage) {
  // A pidfd turns readable when the process ends, so poll can wait with a time limit without
  // reaping it. Until wait4 below reaps the child, its pid cannot be reused, so SIGKILL cannot hit
  // another process even if the child has just ended.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&ended, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready == 0) {
      timed_out = true;
      ::kill(pid, SIGKILL);
    }
  }
  int status = 0;
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

struct RunningProcess::Files {
  AnonymousFile in, out, err;
};

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& args, const Environment& env,
                               const std::optional<std::string>& input, OutputTo output)
    : files_(std::make_unique<Files>()) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv and envp only point into the strings, so each text vector is filled completely first: a
  // later push_back could move the strings.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  if (input) files_->in.WriteAll(*input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    posix_spawn_file_actions_adddup2(&actions, files_->in.fd(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  int pipe_ends[2] = {-1, -1};
  switch (output) {
    case OutputTo::kCapture:
      posix_spawn_file_actions_adddup2(&actions, files_->out.fd(), STDOUT_FILENO);
      break;
    case OutputTo::kDevFull:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
    case OutputTo::kDevNull:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      break;
    case OutputTo::kClosed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
    case OutputTo::kGoneReader:
      // The reading end is closed before the spawn, so even the child's first write finds no
      // reader.
      if (::pipe2(pipe_ends, O_CLOEXEC) == 0) {
        ::close(pipe_ends[0]);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
      }
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, files_->err.fd(), STDERR_FILENO);
  // kSignalsAtDefault at their defaults, unblocked; the other blocked
  // signals stay as they are.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigset_t mask;
  // With a null set this only reads the current mask. The spawn attribute replaces the child's
  // whole mask, so it is built from this copy, less the signals in kSignalsAtDefault.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (const int signal : kSignalsAtDefault) {
    sigaddset(&defaults, signal);
    sigdelset(&mask, signal);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // posix_spawnp searches this process's PATH; envp only reaches the child.
  const int spawned = program.find('/') == std::string::npos
                          ? ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data())
                          : ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
  if (spawned != 0) {
    pid_ = -1;
    start_error_ = "cannot start " + program;
  }
}

RunningProcess::~RunningProcess() {
  // A zero timeout makes poll answer at once: a child still running is killed, one that has ended
  // is only reaped.
  if (pid_ > 0) Wait(std::chrono::milliseconds(0));
}

void RunningProcess::Kill(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

ProcessResult RunningProcess::Wait(std::chrono::milliseconds timeout) {
  ProcessResult result;
  if (pid_ <= 0) {
    result.status = 127;
    result.err = start_error_;
    return result;
  }
  rusage usage{};
  const int wait_status = WaitFor(pid_, timeout, result.timed_out, usage);
  pid_ = -1;
  if (wait_status == -1) return result;
  result.max_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.out = files_->out.ReadAll();
  result.err = files_->err.ReadAll();
  return result;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const Environment& env,
                         const ProcessOptions& options) {
  return RunningProcess(program, args, env, options.input, options.output).Wait(options.timeout);
}

Environment CurrentEnvironment() {
  Environment env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    // Splits at the first equals sign: A=b=c gives A the value b=c. Entries without one are
    // skipped, and of a repeated name the first stays.
    if (equals != std::string::npos) env.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return env;
}

}  // namespace kv::test
