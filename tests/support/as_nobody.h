// Running a piece of a test as another user: the tests of files that belong
// to another user, or that another user may not write, need a second user,
// and root may do everything.
#pragma once

#include <functional>
#include <string>

namespace kv::test {

// The user and group "nobody" (65534 on Debian).
inline constexpr unsigned kNobody = 65534;

// Runs `work` in a child process as nobody (without supplementary groups)
// and gives the text it returned. Needs root; a child that cannot become
// nobody, or that dies, fails the test and gives "child failed".
std::string RunAsNobody(const std::function<std::string()>& work);

// Runs `work` in a child process as root without the right to give files
// to other users (CAP_CHOWN), and gives the text it returned: what root
// makes in another user's folder then cannot be handed over. Needs root; a
// child that cannot drop the right, or that dies, fails the test and gives
// "child failed".
std::string RunAsRootWhoCannotGiveAway(const std::function<std::string()>& work);

}  // namespace kv::test
