#include "tests/support/without_proc.h"

#include <sched.h>
#include <sys/mount.h>

#include "tests/support/child_run.h"

namespace kv::test {

std::optional<std::string> RunWithoutProc(const std::function<std::string()>& work) {
  const auto hide_proc = [] {
    // The mounts made here must not reach the test's own namespace.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
  };
  return RunInChild(hide_proc, work);
}

}  // namespace kv::test
