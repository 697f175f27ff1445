// The kv program run as a process: its real streams, its exit statuses
// (including the fatal line's exit) and its name in the version line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class KvBinary : public ::testing::Test {
 protected:
  KvBinary() {
    std::string pattern = (fs::temp_directory_path() / "kv-e2e-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~KvBinary() override { fs::remove_all(dir_); }

  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs kv with `args` and an environment holding only HOME.
  Result Run(const std::vector<std::string>& args) {
    const std::string out_path = dir_ + "/stdout";
    const std::string err_path = dir_ + "/stderr";
    std::vector<std::string> argv_text{KV_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string home = "HOME=" + dir_ + "/home";
    char* envp[] = {home.data(), nullptr};

    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
      execve(argv[0], argv.data(), envp);
      _exit(126);
    }
    Result result;
    int wait_status = 0;
    if (pid > 0 && waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
      result.status = WEXITSTATUS(wait_status);
    }
    result.out = Read(out_path);
    result.err = Read(err_path);
    return result;
  }

  std::string dir_;
};

TEST_F(KvBinary, StatusesAndStreams) {
  Result unknown = Run({"task", "nosuch"});
  EXPECT_EQ(unknown.status, 3);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "No help topic for 'nosuch'\n");

  Result version = Run({"-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kv version 2.0.7\n");

  Result usage = Run({"task", "list", "--json"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out.rfind("Incorrect Usage: ", 0), 0u) << usage.out;
  EXPECT_NE(usage.out.find("\n\nNAME:\n   kv task list"), std::string::npos) << usage.out;
  EXPECT_EQ(usage.err.rfind("level=fatal msg=\"Can't run KV\" error=", 0), 0u) << usage.err;
  EXPECT_EQ(usage.err.find('\n'), usage.err.size() - 1) << usage.err;
}

TEST_F(KvBinary, ConfigSave) {
  const std::string config_dir = dir_ + "/conf";
  Result r = Run({"-C", config_dir, "config", "save", "--url", "http://h", "--username", "u", "--password", "p"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "default:\n  URL:                 http://h\n  Username:            u\n  Password:            ********\n\n");
  EXPECT_EQ(Read(config_dir + "/config.json"),
            "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"http://h\",\n"
            "   \"username\": \"u\",\n   \"password\": \"p\"\n  }\n }\n}");

  // The default folder follows HOME.
  ASSERT_EQ(Run({"config", "save"}).status, 0);
  EXPECT_TRUE(fs::exists(dir_ + "/home/.config/.kv/config.json"));
}

}  // namespace
