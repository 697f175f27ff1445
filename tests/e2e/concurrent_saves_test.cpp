// Runs of kv that save one configuration file at the same moment: every run
// succeeds and none loses the alias another saved, also when some reach the
// file through a link, and when that link is re-pointed meanwhile (no save
// then takes an alias from one file into the other). Each test starts tens
// of kv processes at once, so the program's tests run alone (see
// tests/CMakeLists.txt): they neither starve other tests nor are starved by
// them.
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

// The user's own link `link`, made to point to `first`, then re-pointed
// between `second` and `first` again and again (a new link renamed over it)
// until destroyed.
class Repointing {
 public:
  Repointing(std::string link, std::string first, std::string second) {
    fs::create_symlink(first, link);
    thread_ = std::thread([this, link = std::move(link), first = std::move(first), second = std::move(second)] {
      const std::string swap = link + ".new";
      for (int turn = 0; !stop_; ++turn) {
        unlink(swap.c_str());
        if (symlink((turn % 2 == 0 ? second : first).c_str(), swap.c_str()) == 0) rename(swap.c_str(), link.c_str());
        std::this_thread::yield();
      }
    });
  }
  Repointing(const Repointing&) = delete;
  Repointing& operator=(const Repointing&) = delete;
  ~Repointing() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_ = false;
  std::thread thread_;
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
  std::vector<std::vector<std::string>> saves;
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    saves.push_back({"--config", link, "config", "save", "--alias", "a" + n, "--url", "http://h" + n});
  }
  {
    const Repointing repointing(link, "a.json", "b.json");
    SaveAtOnce(saves);
  }
  const std::string a = Read(dir_.path() + "/a.json");
  const std::string b = Read(dir_.path() + "/b.json");
  for (int i = 1; i <= 20; ++i) {
    const std::string alias = "\"a" + std::to_string(i) + "\": {";
    SCOPED_TRACE(alias);
    EXPECT_EQ((a.find(alias) != std::string::npos) + (b.find(alias) != std::string::npos), 1) << a << b;
  }
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(ConcurrentSaves, ALinkRepointedBetweenTwoFoldersNeverCarriesOneFilesAliasIntoTheOther) {
  // cur is the user's own link, re-pointed between the folders A and B while
  // runs save the alias default through cur/config.json, one after another.
  // A holds default with a password (0600), B only the alias bonly (0644,
  // readable by all), and is put back so after each run. What a run read
  // before the lock, through the link as it pointed then, must not go into
  // the file it locks and writes: A's password never reaches B.
  const std::string a = dir_.path() + "/A/config.json";
  const std::string b = dir_.path() + "/B/config.json";
  const std::string b_text = R"({"version": 1, "aliases": {"bonly": {"url": "http://b"}}})";
  dir_.Write(a, R"({"version": 1, "aliases": {"default": {"url": "http://a", "password": "a-secret"}}})");
  fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write);
  const std::string link = dir_.path() + "/cur";
  const Repointing repointing(link, "A", "B");
  int into_b = 0;
  for (int i = 1; i <= 20; ++i) {
    SCOPED_TRACE(i);
    dir_.Write(b, b_text);
    SaveAtOnce({{"--config", link + "/config.json", "config", "save", "--username", "u" + std::to_string(i)}});
    const std::string saved = Read(b);
    into_b += saved != b_text;
    EXPECT_EQ(saved.find("a-secret"), std::string::npos) << saved;
  }
  EXPECT_GT(into_b, 0);  // else the race was never run
  EXPECT_NE(Read(a).find("\"password\": \"a-secret\""), std::string::npos) << Read(a);
}

}  // namespace
