// Stored device-flow sessions: their JSON form, expiry, and the files and
// modes they leave on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "src/client/connection/session_file.h"
#include "src/client/connection/session_store.h"
#include "tests/support/as_nobody.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

system_clock::time_point At(std::int64_t unix_seconds, std::int64_t nanos = 0) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(unix_seconds) + std::chrono::nanoseconds(nanos)));
}

const sdk::DateTime kNoon{.unix_seconds = 1'700'000'000, .nanos = 120'000'000, .offset_seconds = 3600};

TEST(StoredSessionJson, CompactWithEmptyTokensLeftOut) {
  EXPECT_EQ(EncodeStoredSession({kNoon, "at", "rt"}).value(),
            R"({"expires":"2023-11-14T23:13:20.12+01:00","access_token":"at","refresh_token":"rt"})");
  EXPECT_EQ(EncodeStoredSession({kNoon, "", ""}).value(), R"({"expires":"2023-11-14T23:13:20.12+01:00"})");
  // A time RFC 3339 cannot write is an error, not a corrupt file.
  EXPECT_FALSE(EncodeStoredSession({sdk::DateTime{.unix_seconds = 300'000'000'000}, "at", ""}));
}

TEST(StoredSessionJson, ReadsWhatItWritesAndToleratesOtherKeys) {
  const StoredSession session{kNoon, "at", "rt"};
  EXPECT_EQ(DecodeStoredSession(EncodeStoredSession(session).value()), session);

  auto read =
      DecodeStoredSession(R"({"Access_Token":"at","other":[1,{"x":null}],"EXPIRES":"2023-11-14T22:13:20.12Z"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->access_token, "at");
  EXPECT_EQ(read->expires.unix_seconds, kNoon.unix_seconds);

  // Without "expires" a session has the zero time and so has expired.
  auto no_expiry = DecodeStoredSession(R"({"access_token":"at"})");
  ASSERT_TRUE(no_expiry);
  EXPECT_TRUE(IsExpired(*no_expiry, At(0)));

  for (const char* bad : {"", "not json", "[]", "null", R"({"expires":5})", R"({"expires":"yesterday"})",
                          R"({"access_token":1})", R"({"expires":"2023-11-14T22:13:20Z"} trailing)"}) {
    EXPECT_EQ(DecodeStoredSession(bad), std::nullopt) << bad;
  }
}

TEST(StoredSessionExpiry, ValidUpToAndIncludingItsExpiry) {
  const StoredSession session{kNoon, "at", ""};
  EXPECT_FALSE(IsExpired(session, At(kNoon.unix_seconds - 3600)));
  EXPECT_FALSE(IsExpired(session, At(kNoon.unix_seconds, kNoon.nanos)));
  EXPECT_TRUE(IsExpired(session, At(kNoon.unix_seconds, kNoon.nanos + 1)));
  EXPECT_TRUE(IsExpired(session, At(kNoon.unix_seconds + 1)));
}

TEST(StoredSessionExpiry, LocalDateTimeKeepsTheInstant) {
  const auto now = At(1'700'000'000, 987'654'321);
  const sdk::DateTime local = LocalDateTime(now);
  EXPECT_EQ(local.unix_seconds, 1'700'000'000);
  EXPECT_EQ(local.nanos, 987'654'321);
  EXPECT_EQ(local.offset_seconds % 60, 0);
  auto text = local.Format();
  ASSERT_TRUE(text);
  auto back = sdk::DateTime::Parse(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->unix_seconds, local.unix_seconds);
  EXPECT_EQ(back->nanos, local.nanos);
}

class SessionFiles : public ::testing::Test {
 protected:
  std::string ConfigDir() const { return root_.path() + "/conf"; }
  std::string PathOf(const DeviceFlowAliasConfiguration& settings) const {
    return SessionFilePath(ConfigDir(), settings).value();
  }
  SessionFile Open(const DeviceFlowAliasConfiguration& settings) {
    return SessionFile::Open(ConfigDir(), settings, clock_, logger_);
  }
  sdk::Status Save(const std::optional<StoredSession>& session) { return Open(settings_).Save(session); }
  // The stored session read at `now`; none when there is none or it cannot
  // be read (a failure the test then reports).
  std::optional<StoredSession> Stored(const DeviceFlowAliasConfiguration& settings, system_clock::time_point now) {
    auto read = Open(settings).Read(now);
    if (!read) ADD_FAILURE() << read.error().Text();
    if (!read || !*read) return std::nullopt;
    return **read;
  }
  static unsigned Mode(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  test::TempDir root_{"kv-sessions"};
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
  TestConsole console_;
  Logger logger_{console_};
  const DeviceFlowAliasConfiguration settings_{"https://auth/device", "https://auth/token", "kv", {{"a", "b"}}};
};

TEST_F(SessionFiles, SavedPrivatelyAndReadBackWhileValid) {
  const StoredSession session{kNoon, "at", "rt"};
  ASSERT_EQ(Save(session), std::nullopt);
  const std::string path = PathOf(settings_);
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(ConfigDir()) / "sessions");
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(ConfigDir() + "/sessions"), 0700u);
  EXPECT_EQ(Mode(ConfigDir()), 0700u);

  EXPECT_EQ(Stored(settings_, At(kNoon.unix_seconds)), session);
  EXPECT_EQ(Stored(settings_, At(kNoon.unix_seconds + 1)), std::nullopt);
  // Other settings name another file.
  DeviceFlowAliasConfiguration other = settings_;
  other.scopes = std::vector<std::string>{"b", "a"};
  EXPECT_EQ(Stored(other, At(0)), std::nullopt);

  // Saving none deletes the file; deleting a missing one is no error.
  EXPECT_EQ(Save(std::nullopt), std::nullopt);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Save(std::nullopt), std::nullopt);
}

TEST_F(SessionFiles, CorruptFilesAreNoSessionAndOnlyRegularFilesAreRead) {
  ASSERT_EQ(Save(StoredSession{kNoon, "at", ""}), std::nullopt);
  const std::string path = PathOf(settings_);
  root_.Write(path, R"({"expires":"2023-11-14T22:13)");
  EXPECT_EQ(Stored(settings_, At(0)), std::nullopt);

  // A folder or a pipe in its place is refused, at once.
  fs::remove(path);
  fs::create_directory(path);
  auto folder = Open(settings_).Read(At(0));
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().Text(), "read " + path + ": is a folder");
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  auto fifo = Open(settings_).Read(At(0));
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error().Text(), "read " + path + ": not a regular file");

  // Past the bound of the program's files: a sparse file of a TiB, and a
  // file of /proc whose size says 0 and that reads on for gigabytes.
  fs::remove(path);
  root_.Write(path, "");
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 40), 0);
  const struct {
    std::string link_to;  // the session file is this link; empty: the sparse file
    std::string read;     // the path the message names
  } too_large[] = {{"", path}, {"/proc/self/pagemap", "/proc/" + std::to_string(getpid()) + "/pagemap"}};
  for (const auto& c : too_large) {
    SCOPED_TRACE(c.read);
    if (!c.link_to.empty()) {
      fs::remove(path);
      fs::create_symlink(c.link_to, path);
    }
    auto large = Open(settings_).Read(At(0));
    ASSERT_FALSE(large.has_value());
    EXPECT_FALSE(large.error().refused);
    EXPECT_EQ(large.error().Text(), "read " + c.read + ": the file is too large");
  }
  fs::remove(path);

  // Saving puts a file in its place.
  ASSERT_EQ(Save(StoredSession{kNoon, "at", ""}), std::nullopt);
  EXPECT_EQ(Stored(settings_, At(0))->access_token, "at");
}

TEST_F(SessionFiles, WriteFailuresAreReported) {
  // The configuration folder is a file: the sessions folder cannot be made.
  root_.Write(ConfigDir(), "x");
  EXPECT_NE(Save(StoredSession{kNoon, "at", ""}), std::nullopt);
  // A folder in place of the session file cannot be deleted as a file.
  fs::remove(ConfigDir());
  fs::create_directories(PathOf(settings_) + "/inside");
  EXPECT_NE(Save(std::nullopt), std::nullopt);
}

TEST_F(SessionFiles, ClearingRemovesTheFileTheUsersLinkLeadsToWhereTheLoginWroteIt) {
  // The user keeps the sessions elsewhere, through a link of their own.
  const std::string elsewhere = root_.path() + "/elsewhere/session.json";
  fs::create_directories(root_.path() + "/elsewhere");
  fs::create_directories(ConfigDir() + "/sessions");
  const std::string path = PathOf(settings_);
  fs::create_symlink(elsewhere, path);
  ASSERT_EQ(Save(StoredSession{kNoon, "at", "rt"}), std::nullopt);
  ASSERT_TRUE(fs::is_symlink(path));
  ASSERT_NE(root_.Read(elsewhere).find("\"rt\""), std::string::npos);

  ASSERT_EQ(Save(std::nullopt), std::nullopt);
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_symlink(path));
  // Only the lock file the changes took their turns on stays, beside the
  // file, not beside the link.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root_.path() + "/elsewhere")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"session.json.lock"});
}

// A used session is written back to the file it was read from, and not when
// that file changed since: the write-back must not put the tokens read in
// another file, nor older tokens over the ones another run renewed.
TEST_F(SessionFiles, AUsedSessionIsWrittenBackOnlyToTheFileItWasReadFromAndUnchanged) {
  enum class Meanwhile { kNothing, kLinkRepointed, kRenewed, kCleared, kRewrittenInPlace, kRewrittenKeepingItsTime };
  const struct Case {
    const char* name;
    Meanwhile meanwhile;
  } cases[] = {
      {"unchanged", Meanwhile::kNothing},
      {"the user's link re-pointed", Meanwhile::kLinkRepointed},
      {"renewed by another run", Meanwhile::kRenewed},
      {"cleared by another run", Meanwhile::kCleared},
      {"rewritten in place, as long as before", Meanwhile::kRewrittenInPlace},
      {"rewritten in place, its time put back", Meanwhile::kRewrittenKeepingItsTime},
  };
  const StoredSession read_one{kNoon, "read-at", "read-rt"};
  const StoredSession other_one{kNoon, "other-at", "other-rt"};
  const auto inode = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  // Written in place: the same file, another content.
  const auto rewrite = [](const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  };
  // A time long past, so that a write now is seen in the file's time
  // whatever the clock's granularity.
  const timespec past[2] = {{.tv_sec = 1'000'000'000, .tv_nsec = 0}, {.tv_sec = 1'000'000'000, .tv_nsec = 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session's name is the user's link to a file in another folder,
    // left 0640 by hand; a second file waits in a third folder.
    fs::remove_all(root_.path() + "/a");
    fs::remove_all(root_.path() + "/b");
    fs::remove_all(ConfigDir());
    const std::string read_file = root_.path() + "/a/session";
    const std::string other_file = root_.path() + "/b/session";
    root_.Write(read_file, EncodeStoredSession(read_one).value());
    root_.Write(other_file, EncodeStoredSession(other_one).value());
    ASSERT_EQ(chmod(read_file.c_str(), 0640), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, read_file.c_str(), past, 0), 0);
    fs::create_directories(ConfigDir() + "/sessions");
    fs::create_symlink(read_file, PathOf(settings_));

    SessionFile file = Open(settings_);
    auto loaded = file.Read(At(0));
    ASSERT_TRUE(loaded && *loaded);
    ASSERT_EQ(**loaded, read_one);
    const auto read_inode = inode(read_file);
    const std::string other_before = root_.Read(other_file);
    std::string text = root_.Read(read_file);
    switch (c.meanwhile) {
      case Meanwhile::kNothing:
        break;
      case Meanwhile::kLinkRepointed:
        fs::remove(PathOf(settings_));
        fs::create_symlink(other_file, PathOf(settings_));
        break;
      case Meanwhile::kRenewed:
        ASSERT_EQ(Save(other_one), std::nullopt);
        break;
      case Meanwhile::kCleared:
        ASSERT_EQ(Save(std::nullopt), std::nullopt);
        break;
      case Meanwhile::kRewrittenInPlace:
        text.replace(text.find("read-at"), 7, "redo-at");
        rewrite(read_file, text);
        break;
      case Meanwhile::kRewrittenKeepingItsTime:
        text.replace(text.find("read-at"), 7, "redo-at");
        rewrite(read_file, text);
        ASSERT_EQ(utimensat(AT_FDCWD, read_file.c_str(), past, 0), 0);
        break;
    }
    const std::string read_before = root_.Read(read_file);
    const auto inode_before = inode(read_file);
    EXPECT_EQ(file.WriteBack(), std::nullopt);

    EXPECT_EQ(root_.Read(other_file), other_before);
    switch (c.meanwhile) {
      case Meanwhile::kNothing:
      case Meanwhile::kLinkRepointed:
        // The file read was replaced by a new one with the same session,
        // the user's only.
        EXPECT_NE(inode(read_file), read_inode);
        EXPECT_EQ(DecodeStoredSession(root_.Read(read_file)), read_one);
        EXPECT_EQ(Mode(read_file), 0600u);
        break;
      case Meanwhile::kRenewed:
      case Meanwhile::kRewrittenInPlace:
      case Meanwhile::kRewrittenKeepingItsTime:
        EXPECT_EQ(inode(read_file), inode_before);
        EXPECT_EQ(root_.Read(read_file), read_before);
        EXPECT_NE(DecodeStoredSession(read_before), read_one);
        break;
      case Meanwhile::kCleared:
        EXPECT_FALSE(fs::exists(read_file));
        break;
    }
    EXPECT_EQ(fs::read_symlink(PathOf(settings_)), c.meanwhile == Meanwhile::kLinkRepointed ? other_file : read_file);
  }
}

// The clock of another run that changes the session while a write-back
// holds the lock: its first wait for the lock tells the test, and lasts
// until the test lets it go on. No real time passes.
class HeldAtTheLock final : public Clock {
 public:
  system_clock::time_point Now() const override { return At(0); }
  std::chrono::steady_clock::time_point Monotonic() const override { return {}; }
  void Sleep(std::chrono::milliseconds /*duration*/) override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  // Runs `change` in a thread of its own, and returns once it waits for the
  // lock or has ended.
  void Start(std::function<sdk::Status()> change) {
    thread_ = std::thread([this, change = std::move(change)] {
      sdk::Status status = change();
      const std::lock_guard lock(mutex_);
      status_ = std::move(status);
      ended_ = true;
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ || ended_; });
  }
  // Lets the run go on, and gives what its change gave.
  sdk::Status Finish() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    return status_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool released_ = false;
  bool ended_ = false;
  sdk::Status status_;
  std::thread thread_;
};

// Another run's renewal or clear that comes between the write-back's check
// of the file and its replacement waits for the write-back, and then stays.
TEST_F(SessionFiles, ARenewalOrAClearBetweenTheWriteBacksCheckAndItsReplacementStays) {
  const StoredSession read_one{kNoon, "read-at", "read-rt"};
  const StoredSession renewed{kNoon, "renewed-at", "renewed-rt"};
  for (const std::optional<StoredSession>& change :
       {std::optional<StoredSession>(renewed), std::optional<StoredSession>()}) {
    SCOPED_TRACE(change ? "renewal" : "clear");
    ASSERT_EQ(Save(read_one), std::nullopt);
    SessionFile file = Open(settings_);
    ASSERT_EQ(file.Read(At(0)).value(), read_one);

    const auto other = std::make_shared<HeldAtTheLock>();
    bool checked = false;
    const sdk::Status written = file.WriteBack([&] {
      checked = true;
      other->Start([&] { return SessionFile::Open(ConfigDir(), settings_, other, logger_).Save(change); });
    });
    const sdk::Status changed = other->Finish();
    EXPECT_TRUE(checked);
    EXPECT_EQ(written, std::nullopt);
    EXPECT_EQ(changed, std::nullopt);
    if (change) {
      EXPECT_EQ(DecodeStoredSession(root_.Read(PathOf(settings_))), renewed);
    } else {
      EXPECT_FALSE(fs::exists(PathOf(settings_)));
    }
  }
  EXPECT_EQ(console_.ErrText(), "");
}

// A session this run removes (a failed authorisation, the reset after a
// refusal) is the one it saw: read, stored itself, or found at its name as
// it began to authorise without reading; and only while it is still that
// file: another run's session stored or renewed since stays. A run that saw
// none removes none; one that never looked (config clear-session) removes
// what is there.
TEST_F(SessionFiles, ARemovalTakesOnlyTheSessionThisRunSaw) {
  enum class Saw { kRead, kStored, kFoundAFile, kFoundNothing, kNeverLooked };
  const struct Case {
    const char* name;
    Saw saw;
  } cases[] = {
      {"read", Saw::kRead},
      {"stored by this run", Saw::kStored},
      {"found as the authorisation began", Saw::kFoundAFile},
      {"nothing found as the authorisation began", Saw::kFoundNothing},
      {"never looked", Saw::kNeverLooked},
  };
  const StoredSession mine{kNoon, "mine-at", "mine-rt"};
  const StoredSession renewed{kNoon, "renewed-at", "renewed-rt"};
  for (const Case& c : cases) {
    for (const bool meanwhile : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (meanwhile ? ", another run's session stored since" : ", alone"));
      fs::remove_all(ConfigDir());
      if (c.saw != Saw::kFoundNothing && c.saw != Saw::kStored) {
        ASSERT_EQ(Save(mine), std::nullopt);
      }
      SessionFile file = Open(settings_);
      switch (c.saw) {
        case Saw::kRead:
          ASSERT_EQ(file.Read(At(0)).value(), mine);
          break;
        case Saw::kStored:
          ASSERT_EQ(file.Save(mine), std::nullopt);
          break;
        case Saw::kFoundAFile:
        case Saw::kFoundNothing:
          file.Look();
          break;
        case Saw::kNeverLooked:
          break;
      }
      if (meanwhile) {
        ASSERT_EQ(Save(renewed), std::nullopt);
      }
      EXPECT_EQ(file.Remove(), std::nullopt);
      if (meanwhile && c.saw != Saw::kNeverLooked) {
        EXPECT_EQ(DecodeStoredSession(root_.Read(PathOf(settings_))), renewed);
      } else {
        EXPECT_FALSE(fs::exists(PathOf(settings_)));
      }
    }
  }
  EXPECT_EQ(console_.ErrText(), "");
}

// A stored token that could not be sent in a header would fail every
// request of the hour: the session counts as none.
TEST_F(SessionFiles, ASessionWhoseTokenCannotBeSentIsNone) {
  for (const StoredSession& unsendable :
       {StoredSession{kNoon, "a\r\nX-Injected: 1", ""}, StoredSession{kNoon, std::string("a\0b", 3), ""},
        StoredSession{kNoon, "at", "r\x7ft"}, StoredSession{kNoon, "at", "r\tt"}}) {
    SCOPED_TRACE(EncodeStoredSession(unsendable).value());
    ASSERT_EQ(Save(unsendable), std::nullopt);
    EXPECT_EQ(Stored(settings_, At(0)), std::nullopt);
  }
}

TEST_F(SessionFiles, AnotherUsersSessionFileIsRefusedNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the reader as nobody";
  // Another user made the configuration folder and put a session of their
  // own in it: using it would have the user work in that user's account.
  ASSERT_EQ(Save(StoredSession{kNoon, "their-at", ""}), std::nullopt);
  const std::string path = PathOf(settings_);
  constexpr uid_t kOther = 4242;
  for (const std::string& made : {ConfigDir(), ConfigDir() + "/sessions", path}) {
    ASSERT_EQ(chown(made.c_str(), kOther, kOther), 0);
  }
  for (const std::string& folder : {ConfigDir(), ConfigDir() + "/sessions"}) ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const std::string outcome = test::RunAsNobody([&] {
    auto read = Open(settings_).Read(At(0));
    if (read) return std::string("read");
    return std::string(read.error().refused ? "refused: " : "failed: ") + read.error().Text();
  });
  EXPECT_EQ(outcome, "refused: read " + path + ": the file belongs to another user");
  // Root reads anyone's.
  EXPECT_EQ(Stored(settings_, At(0))->access_token, "their-at");
}

}  // namespace
}  // namespace kv::client
