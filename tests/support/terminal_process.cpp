/*
 * Runs a program on a pseudo-terminal and plays the person in front of it through the master end.
 * ReadSome is the one place that takes in what the program shows; it appends to output_, which
 * WaitFor searches and Wait returns whole. Typed text goes the other way through Type. Once Wait
 * has reaped the child it sets pid_ to -1, so the destructor kills nothing and only closes the
 * master.
 */
#include "tests/support/terminal_process.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kv::test {
namespace {

// What a shell gives a job it starts in the foreground of a terminal, as
// the process runner does: kSignalsAtDefault at their defaults, unblocked.
// Called in the child between fork and exec: only calls that are safe there.
void StartAsAForegroundJob() {
  sigset_t signals;
  sigemptyset(&signals);
  struct sigaction by_default {};
  // Ignored and blocked signals stay so across exec, so both have to be undone here, before the
  // program takes over.
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  for (const int signal : kSignalsAtDefault) {
    sigaction(signal, &by_default, nullptr);
    sigaddset(&signals, signal);
  }
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

}  // namespace

TerminalProcess::TerminalProcess(const std::string& program, const std::vector<std::string>& args,
                                 const Environment& env, int columns, int rows) {
  // All strings and pointer arrays are built before the fork, so the child has no memory to
  // allocate between fork and exec.
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The child gets the new terminal, already at this size, as its controlling terminal and as its
  // standard input, output and error.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    StartAsAForegroundJob();
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit leaves without running this process's exit handlers or
    // flushing its copied buffers.
    _exit(127);
  }
}

TerminalProcess::~TerminalProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// Takes in at most one buffer. False means the terminal has ended or failed; true means carry on,
// also when nothing came in time or the read was interrupted.
bool TerminalProcess::ReadSome(std::chrono::milliseconds timeout) {
  pollfd fd{.fd = master_, .events = POLLIN, .revents = 0};
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  // The terminal reports EIO once the program and its children closed it.
  if (n <= 0) return n < 0 && errno == EINTR;
  output_.append(buffer, static_cast<size_t>(n));
  return true;
}

// Searches all output from offset `from`, so text that came earlier counts and text split between
// two reads is still found. When the terminal ends, what has arrived is checked once more.
bool TerminalProcess::WaitFor(std::string_view text, std::chrono::milliseconds timeout, size_t from) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  const auto shown = [&] { return from <= output_.size() && output_.find(text, from) != std::string::npos; };
  while (!shown()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || master_ < 0) return false;
    if (!ReadSome(std::min(left, std::chrono::milliseconds(100)))) return shown();
  }
  return true;
}

void TerminalProcess::TypeKey(int key, char usual) {
  termios modes{};
  char typed = usual;
  // Uses the key the terminal's modes now assign, as the program may have changed it; `usual`
  // serves when the modes cannot be read.
  if (tcgetattr(master_, &modes) == 0) typed = static_cast<char>(modes.c_cc[key]);
  Type({&typed, 1});
}

void TerminalProcess::TypeInterrupt() { TypeKey(VINTR, '\x03'); }

void TerminalProcess::TypeSuspend() { TypeKey(VSUSP, '\x1a'); }

void TerminalProcess::Type(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(master_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void TerminalProcess::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // When the size changes, the kernel sends SIGWINCH to the terminal's foreground process group.
  ioctl(master_, TIOCSWINSZ, &size);
}

ProcessResult TerminalProcess::Wait(std::chrono::milliseconds timeout) {
  ProcessResult result;
  const auto end = std::chrono::steady_clock::now() + timeout;
  int wait_status = 0;
  rusage usage{};
  for (;;) {
    // Reading goes on while waiting: a program whose output nobody takes would fill the terminal's
    // buffer, block in its write and not end.
    ReadSome(std::chrono::milliseconds(50));
    if (wait4(pid_, &wait_status, WNOHANG, &usage) == pid_) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid_, SIGKILL);
      wait4(pid_, &wait_status, 0, &usage);
      result.timed_out = true;
      break;
    }
  }
  pid_ = -1;
  // What the program wrote last is still in the terminal.
  for (size_t before = 0; before != output_.size();) {
    // A round that brings nothing within 20 ms leaves the size as it was and ends the loop.
    before = output_.size();
    if (!ReadSome(std::chrono::milliseconds(20))) break;
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.max_rss_kib = usage.ru_maxrss;
  // Holds everything since the start, standard error included, since both streams share the
  // terminal; result.err stays empty.
  result.out = output_;
  return result;
}

}  // namespace kv::test
