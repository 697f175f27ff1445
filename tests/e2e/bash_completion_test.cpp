// The README's bash completion function, taken from README.md as a user
// copies it, run by bash with the words typed so far and kv on the PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif
#ifndef README_FILE
#error "README_FILE must name the README that holds the completion function"
#endif

namespace {

using Args = std::vector<std::string>;

// The indented lines from "_kv() {" to "complete -F _kv kv", without their
// indentation; empty when the README holds no such block.
std::string CompletionFunction(const std::string& readme) {
  constexpr std::string_view kIndent = "    ";
  std::istringstream lines(readme);
  std::string line;
  std::string function;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line == std::string(kIndent) + "_kv() {") inside = true;
    if (!inside) continue;
    if (!line.starts_with(kIndent)) return "";
    function += line.substr(kIndent.size()) + "\n";
    if (line == std::string(kIndent) + "complete -F _kv kv") return function;
  }
  return "";
}

class BashCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string function = CompletionFunction(dir_.Read(README_FILE));
    ASSERT_NE(function, "") << "no completion function in " << README_FILE;
    script_ = dir_.Write("kv-completion.bash", function);
  }

  // COMPREPLY after completing the last of `words` (the command line split
  // as bash splits it, "kv" first), one candidate a line.
  std::string Complete(const Args& words) {
    Args args{"-c",
              "source \"$1\" && shift && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && { _kv; true; } && "
              "for word in \"${COMPREPLY[@]}\"; do echo \"$word\"; done",
              "bash", script_};
    args.insert(args.end(), words.begin(), words.end());
    const std::string path = std::filesystem::path(KV_BINARY).parent_path().string() + ":/usr/bin:/bin";
    const kv::test::ProcessResult r =
        kv::test::RunProcess("/bin/bash", args, {{"PATH", path}, {"HOME", dir_.path()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  }

  kv::test::TempDir dir_{"kv-completion"};
  std::string script_;
};

TEST_F(BashCompletion, CompletesCommandsAndOptionsAfterOptionsAndCommands) {
  const std::string root = "admin\nconfig\ncopy\ncp\nmove\nmv\ntask\nhelp\nh\n";
  const struct {
    Args words;
    std::string candidates;
  } cases[] = {
      {{"kv", ""}, root},
      {{"kv", "t"}, "task\n"},
      {{"kv", "h"}, "help\nh\n"},
      // after options of the top level, with and without a value
      {{"kv", "--json", ""}, root},
      {{"kv", "--json", "t"}, "task\n"},
      {{"kv", "--url", "http://h", "-C", "dir", "co"}, "config\ncopy\n"},
      {{"kv", "--json", "--ur"}, "--url\n"},
      // bash cuts a word at ':' and '=' too: an address comes in pieces
      {{"kv", "--url", "http", ":", "//127.0.0.1", ":", "8750", "config", ""}, "save\nreview\nclear-session\nhelp\nh\n"},
      {{"kv", "--url", "=", "http", ":", "//h", "--json", "config", "r"}, "review\n"},
      // after a command, and after an option of the command
      {{"kv", "task", ""}, "list\nlist-exec\nrun\nstatus\nprocessed\nhelp\nh\n"},
      {{"kv", "--json", "task", "l"}, "list\nlist-exec\n"},
      {{"kv", "--url", "http", ":", "//h", ":", "1", "task", "s"}, "status\n"},
      {{"kv", "config", "save", "--ali"}, "--alias\n"},
      {{"kv", "task", "run", "--progress", "--proc"}, "--processed-nodes\n"},
      {{"kv", "task", "run", "--progress", "--nosuch"}, ""},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& word : c.words) line += word + " ";
    EXPECT_EQ(Complete(c.words), c.candidates) << line;
  }
}

}  // namespace
