/*
 * Forks, runs both callbacks in the child and brings the text back through a pipe, with the exit
 * status telling success, failed preparation and other failures apart.
 */
#include "tests/support/child_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {
namespace {

// How the child tells that `prepare` failed.
constexpr int kNotPrepared = 2;

}  // namespace

std::optional<std::string> RunInChild(const std::function<bool()>& prepare, const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return "child failed";
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    if (!prepare()) _exit(kNotPrepared);
    const std::string text = work();
    if (write(pipe_fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent.
    _exit(0);
  }
  // While the parent held this write end, its read loop would never see the end of the text.
  close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  // Waiting comes after reading, since a child whose text overfills the pipe blocks until it is
  // drained.
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNotPrepared) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child failed: " << status;
    return "child failed";
  }
  return text;
}

}  // namespace kv::test
