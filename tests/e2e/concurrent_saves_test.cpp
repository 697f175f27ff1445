// Runs of kv that save one configuration file at the same moment: every run
// succeeds and none loses the alias another saved, also when some reach the
// file through a link, and when that link is re-pointed meanwhile. Each test starts tens of kv processes at once, so
// the program's tests run alone (see tests/CMakeLists.txt): they neither
// starve other tests nor are starved by them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif

namespace {

namespace fs = std::filesystem;
using kv::test::ProcessResult;

class ConcurrentSaves : public ::testing::Test {
 protected:
  std::string Read(const std::string& path) const { return dir_.Read(path); }

  // Starts one kv process per list of arguments, all at once, and checks that
  // each ends with status 0 and says nothing on standard error.
  void SaveAtOnce(const std::vector<std::vector<std::string>>& saves) {
    std::vector<std::unique_ptr<kv::test::RunningProcess>> runs;
    for (const auto& args : saves) {
      runs.push_back(std::make_unique<kv::test::RunningProcess>(
          KV_BINARY, args, kv::test::Environment{{"HOME", dir_.path() + "/home"}}));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(::testing::PrintToString(saves[i]));
      ProcessResult r = runs[i]->Wait();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
  }

  kv::test::TempDir dir_{"kv-saves"};
};

// The configuration file holding these aliases (name -> url), as saved.
std::string ConfigurationOf(const std::map<std::string, std::string>& urls) {
  std::string text = "{\n \"version\": 1,\n \"aliases\": {";
  for (const auto& [alias, url] : urls) {
    text += (alias == urls.begin()->first ? "\n" : ",\n");
    text += "  \"" + alias + "\": {\n   \"url\": \"" + url + "\"\n  }";
  }
  return text + "\n }\n}";
}

TEST_F(ConcurrentSaves, KeepEveryAlias) {
  // Twenty runs started together, each saving its own alias into a folder
  // none of them finds: every one succeeds and none loses another's alias.
  const std::string config_dir = dir_.path() + "/conf";
  std::vector<std::vector<std::string>> saves;
  std::map<std::string, std::string> urls;
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    saves.push_back({"-C", config_dir, "config", "save", "--alias", "a" + n, "--url", "http://h" + n});
    urls["a" + n] = "http://h" + n;
  }
  SaveAtOnce(saves);
  EXPECT_EQ(Read(config_dir + "/config.json"), ConfigurationOf(urls));
}

TEST_F(ConcurrentSaves, ThroughALinkAndThroughTheFileKeepEveryAlias) {
  // A/config.json is a link to ../B/config.json, as a dotfiles setup makes:
  // the runs that save through either path take their turns on one lock.
  fs::create_directories(dir_.path() + "/A");
  fs::create_directories(dir_.path() + "/B");
  fs::create_symlink("../B/config.json", dir_.path() + "/A/config.json");
  std::vector<std::vector<std::string>> saves;
  std::map<std::string, std::string> urls;
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    saves.push_back({"-C", dir_.path() + "/A", "config", "save", "--alias", "viaA" + n, "--url", "http://a"});
    saves.push_back(
        {"--config", dir_.path() + "/B/config.json", "config", "save", "--alias", "inB" + n, "--url", "http://b"});
    urls["viaA" + n] = "http://a";
    urls["inB" + n] = "http://b";
  }
  SaveAtOnce(saves);
  EXPECT_TRUE(fs::is_symlink(dir_.path() + "/A/config.json"));
  EXPECT_EQ(Read(dir_.path() + "/B/config.json"), ConfigurationOf(urls));
}

TEST_F(ConcurrentSaves, ALinkRepointedDuringTheSavesSendsEachSaveToOneFile) {
  // cfg.json is the user's own link, re-pointed between a.json and b.json
  // again and again while twenty runs save through it. Each run reads,
  // locks and writes the one file the link led to when it walked the path:
  // every alias ends up in exactly one of the two files.
  const std::string link = dir_.path() + "/cfg.json";
  const std::string swap = dir_.path() + "/cfg.json.new";
  fs::create_symlink("a.json", link);
  std::atomic<bool> stop = false;
  std::thread repoint([&] {
    for (int turn = 0; !stop; ++turn) {
      unlink(swap.c_str());
      if (symlink(turn % 2 == 0 ? "b.json" : "a.json", swap.c_str()) == 0) rename(swap.c_str(), link.c_str());
      std::this_thread::yield();
    }
  });
  std::vector<std::vector<std::string>> saves;
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    saves.push_back({"--config", link, "config", "save", "--alias", "a" + n, "--url", "http://h" + n});
  }
  SaveAtOnce(saves);
  stop = true;
  repoint.join();
  const std::string a = Read(dir_.path() + "/a.json");
  const std::string b = Read(dir_.path() + "/b.json");
  for (int i = 1; i <= 20; ++i) {
    const std::string alias = "\"a" + std::to_string(i) + "\": {";
    SCOPED_TRACE(alias);
    EXPECT_EQ((a.find(alias) != std::string::npos) + (b.find(alias) != std::string::npos), 1) << a << b;
  }
  EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace
