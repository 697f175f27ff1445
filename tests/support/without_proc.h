// Running a piece of a test where /proc shows nothing, as in a container or
// a chroot that has not mounted it: the program must not depend on it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kv::test {

// Runs `work` in a child process with a mount namespace of its own, where
// an empty file system covers /proc, and gives the text it returned; none
// when such a namespace cannot be made (it needs root).
std::optional<std::string> RunWithoutProc(const std::function<std::string()>& work);

}  // namespace kv::test
