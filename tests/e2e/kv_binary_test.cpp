// The kv program run as a process: its real streams, its exit statuses and
// its name in the version line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/version.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif

namespace {

namespace fs = std::filesystem;
using kv::test::ProcessResult;

class KvBinary : public ::testing::Test {
 protected:
  std::string Read(const std::string& path) const { return dir_.Read(path); }

  // Runs kv with `args` and an environment holding only HOME.
  ProcessResult Run(const std::vector<std::string>& args) {
    return kv::test::RunProcess(KV_BINARY, args, {{"HOME", dir_.path() + "/home"}});
  }

  kv::test::TempDir dir_{"kv-e2e"};
};

TEST_F(KvBinary, StatusesAndStreams) {
  ProcessResult unknown = Run({"task", "nosuch"});
  EXPECT_EQ(unknown.status, 3);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "No help topic for 'nosuch'\n");

  ProcessResult version = Run({"-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kv version " + std::string(kv::kVersion) + "\n");

  ProcessResult usage = Run({"task", "list", "--json"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out.rfind("Incorrect Usage: ", 0), 0u) << usage.out;
  EXPECT_NE(usage.out.find("\n\nNAME:\n   kv task list"), std::string::npos) << usage.out;
  EXPECT_EQ(usage.err.rfind("level=fatal msg=\"Can't run KV\" error=", 0), 0u) << usage.err;
  EXPECT_EQ(usage.err.find('\n'), usage.err.size() - 1) << usage.err;
}

TEST_F(KvBinary, ConfigSave) {
  const std::string config_dir = dir_.path() + "/conf";
  ProcessResult r =
      Run({"-C", config_dir, "config", "save", "--url", "http://h", "--username", "u", "--password", "p"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "default:\n  URL:                 http://h\n  Username:            u\n  Password:            ********\n\n");
  EXPECT_EQ(Read(config_dir + "/config.json"),
            "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"http://h\",\n"
            "   \"username\": \"u\",\n   \"password\": \"p\"\n  }\n }\n}");

  // The default folder follows HOME.
  ASSERT_EQ(Run({"config", "save"}).status, 0);
  EXPECT_TRUE(fs::exists(dir_.path() + "/home/.config/.kv/config.json"));
}

}  // namespace
