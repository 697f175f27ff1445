#include "tests/support/as_nobody.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "tests/support/child_run.h"

namespace kv::test {

std::string RunAsNobody(const std::function<std::string()>& work) {
  const auto become_nobody = [] { return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0; };
  if (auto text = RunInChild(become_nobody, work)) return std::move(*text);
  ADD_FAILURE() << "the child could not become nobody";
  return "child failed";
}

}  // namespace kv::test
