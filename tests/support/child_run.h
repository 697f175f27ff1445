// Running a piece of a test in a child process, which may change what a
// test process must keep as it is (its user, its view of the mounts), and
// getting back the text it gave.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kv::test {

// Runs `prepare` and then `work` in a child process and gives the text
// `work` returned; none when `prepare` returned false (and `work` did not
// run). A child that dies fails the test and gives "child failed".
std::optional<std::string> RunInChild(const std::function<bool()>& prepare, const std::function<std::string()>& work);

}  // namespace kv::test
