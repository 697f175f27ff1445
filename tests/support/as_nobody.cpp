/*
 * Runs work in a child that first gives up a right, so the test process keeps its own user and
 * capabilities. Both functions hand RunInChild a step that drops the right, and turn its empty
 * result into a test failure. Other failures were already reported by RunInChild.
 */
#include "tests/support/as_nobody.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "tests/support/child_run.h"

namespace kv::test {

std::string RunAsNobody(const std::function<std::string()>& work) {
  // The groups go first: once setuid has left root, the process may no longer change them.
  const auto become_nobody = [] { return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0; };
  if (auto text = RunInChild(become_nobody, work)) return std::move(*text);
  ADD_FAILURE() << "the child could not become nobody";
  return "child failed";
}

std::string RunAsRootWhoCannotGiveAway(const std::function<std::string()>& work) {
  // Out of the effective set only: the child ends with the work.
  const auto drop_chown = [] {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct data[2] = {};
    if (geteuid() != 0 || syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_TO_INDEX(CAP_CHOWN)].effective &= ~CAP_TO_MASK(CAP_CHOWN);
    return syscall(SYS_capset, &header, data) == 0;
  };
  if (auto text = RunInChild(drop_chown, work)) return std::move(*text);
  ADD_FAILURE() << "the child could not give up the right to give files away";
  return "child failed";
}

}  // namespace kv::test
