// Replacing the program's own files: temporary files that a killed run left
// behind are cleared by the next write to the same file, while one that a
// live run is still writing, or has just named, is left alone; the owner,
// mode and group the new file gets; a file the user may not write or that
// belongs to another user; a file with other names; links of other users;
// a write that fails for want of space.
#include "src/client/config/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "src/client/config/regular_file.h"
#include "tests/support/as_nobody.h"
#include "tests/support/child_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_proc.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;

// WriteFileAtomically of the file `path` leads to, as a save walks it.
sdk::Status WriteFileAtomically(const std::string& path, std::string_view data, FileMode mode = FileMode::kOwnerOnly,
                                SaveTarget::MissingFolders missing = SaveTarget::MissingFolders::kFail) {
  auto target = SaveTarget::Open(path, missing);
  if (!target) return sdk::Error(std::move(target.error().message));
  return client::WriteFileAtomically(*target, data, mode);
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Makes the file at `path` last written two minutes ago: a temporary that
// old is no run's that has just named it.
void Age(const std::string& path) {
  timespec times[2] = {};
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 120;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(WriteFileAtomicallyTest, ClearsTemporariesLeftByKilledRunsOnly) {
  test::TempDir dir("kv-atomic");
  const std::string target = dir.path() + "/config.json";
  // Left by runs killed between creating and renaming them: the old secrets,
  // one with the read-only mode of the file it was to replace.
  Age(dir.Write(".config.json.tmp-kv-Ab12Cd34Ef56Gh78", "{\"password\": \"old\"}"));
  Age(dir.Write(".config.json.tmp-kv-XXXXXXXXXXXXXXXX", ""));
  const std::string read_only = dir.Write(".config.json.tmp-kv-Ro12Cd34Ef56Gh78", "{}");
  ASSERT_EQ(chmod(read_only.c_str(), 0400), 0);
  Age(read_only);
  // Still being written by a live run, which holds its lock.
  const std::string live = dir.Write(".config.json.tmp-kv-Live00Live00Live", "partial");
  Age(live);
  const int live_fd = open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live_fd, 0);
  ASSERT_EQ(flock(live_fd, LOCK_EX), 0);
  // Just named by a run that has not locked it yet (a file system without
  // unnamed files): younger than a minute.
  dir.Write(".config.json.tmp-kv-Young0Young0Youn", "");
  // Not this file's temporaries, not of the form a temporary's name takes
  // (the user's own files, names a person gives a copy, the shorter form
  // without the marker), or not files.
  Age(dir.Write(".session.tmp-kv-Ab12Cd34Ef56Gh78", "other file's"));
  Age(dir.Write(".config.json.tmp-kv-", "no suffix"));
  const char* const users[] = {".config.json.tmp-backup",
                               ".config.json.tmp-before",
                               ".config.json.tmp-manual",
                               ".config.json.tmp-Ab12Cd",
                               ".config.json.tmp-Ab12Cd34Ef56Gh78",
                               ".config.json.tmp-my-backup-2024",
                               ".config.json.tmp-kv-backup",
                               ".config.json.tmp-kv-Ab12Cd34Ef56Gh7",
                               ".config.json.tmp-kv-Ab12Cd34Ef56Gh789",
                               ".config.json.tmp-kv-Ab12Cd34-f56Gh78",
                               ".config.json.tmp-KV-Ab12Cd34Ef56Gh78"};
  for (const char* name : users) Age(dir.Write(name, "the user's"));
  fs::create_directory(dir.path() + "/.config.json.tmp-kv-folderfolderfold");
  fs::create_symlink(dir.path() + "/.session.tmp-kv-Ab12Cd34Ef56Gh78",
                     dir.path() + "/.config.json.tmp-kv-linklinklinklink");
  Age(dir.path() + "/.config.json.tmp-kv-linklinklinklink");

  ASSERT_EQ(WriteFileAtomically(target, "new"), std::nullopt);
  EXPECT_EQ(dir.Read("config.json"), "new");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  std::set<std::string> left{"config.json",
                             ".config.json.tmp-kv-Live00Live00Live",
                             ".config.json.tmp-kv-Young0Young0Youn",
                             ".session.tmp-kv-Ab12Cd34Ef56Gh78",
                             ".config.json.tmp-kv-",
                             ".config.json.tmp-kv-folderfolderfold",
                             ".config.json.tmp-kv-linklinklinklink"};
  left.insert(std::begin(users), std::end(users));
  EXPECT_EQ(Names(dir.path()), left);
  EXPECT_EQ(dir.Read(".session.tmp-kv-Ab12Cd34Ef56Gh78"), "other file's");
  for (const char* name : users) EXPECT_EQ(dir.Read(name), "the user's") << name;

  // Once that run is gone, and the young one has aged, the next write clears
  // them too.
  close(live_fd);
  Age(dir.path() + "/.config.json.tmp-kv-Young0Young0Youn");
  ASSERT_EQ(WriteFileAtomically(target, "newer"), std::nullopt);
  left.erase(".config.json.tmp-kv-Live00Live00Live");
  left.erase(".config.json.tmp-kv-Young0Young0Youn");
  EXPECT_EQ(Names(dir.path()), left);
  EXPECT_EQ(dir.Read("config.json"), "newer");
}

TEST(WriteFileAtomicallyTest, TheCleanUpLocksALeftoverOnADescriptorOpenedForWriting) {
  // NFS makes a write lock of flock, which a descriptor opened read-only
  // cannot take: the leftover would never be removed there. The inotify
  // event of its closing tells how it was opened.
  test::TempDir dir("kv-atomic");
  const std::string leftover = dir.Write(".config.json.tmp-kv-Ab12Cd34Ef56Gh78", "{\"password\": \"old\"}");
  Age(leftover);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, leftover.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);

  ASSERT_EQ(WriteFileAtomically(dir.path() + "/config.json", "new"), std::nullopt);
  EXPECT_FALSE(fs::exists(leftover));
  alignas(inotify_event) char buffer[4096];
  const ssize_t size = read(watch, buffer, sizeof buffer);
  close(watch);
  ASSERT_GT(size, 0);
  std::vector<uint32_t> closes;
  for (ssize_t at = 0; at < size;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    const uint32_t close = event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    if (close != 0) closes.push_back(close);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  EXPECT_EQ(closes, std::vector<uint32_t>{IN_CLOSE_WRITE});
}

TEST(WriteFileAtomicallyTest, ASymlinkedTargetClearsTemporariesBesideTheRealFile) {
  test::TempDir dir("kv-atomic");
  Age(dir.Write("real/.target.json.tmp-kv-Ab12Cd34Ef56Gh78", "stale"));
  dir.Write("real/target.json", "{}");
  fs::create_symlink("real/target.json", dir.path() + "/config.json");
  ASSERT_EQ(WriteFileAtomically(dir.path() + "/config.json", "new"), std::nullopt);
  EXPECT_EQ(Names(dir.path() + "/real"), std::set<std::string>{"target.json"});
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/config.json"));
  EXPECT_EQ(dir.Read("real/target.json"), "new");
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

constexpr gid_t kNoGroup = test::kNobody;
constexpr uid_t kNobody = test::kNobody;

TEST(WriteFileAtomicallyTest, ANewFileIsOwnerOnlyAnExistingOneKeepsItsModeAndGroup) {
  test::TempDir dir("kv-atomic");
  // Root may give a file any group; another user only its own.
  const gid_t other_group = geteuid() == 0 ? kNoGroup : getegid();
  struct Case {
    const char* name;
    std::optional<mode_t> existing;  // none: no file yet
    FileMode how;
    mode_t mode;
    gid_t group;
    bool second_name = false;  // the existing file has another (hard) link
  };
  const Case cases[] = {
      {"new", std::nullopt, FileMode::kKeepExisting, 0600, getegid()},
      {"group-readable", 0640, FileMode::kKeepExisting, 0640, other_group},
      {"world-readable", 0644, FileMode::kKeepExisting, 0644, other_group},
      {"read-only", 0400, FileMode::kKeepExisting, 0400, other_group},
      {"session", 0644, FileMode::kOwnerOnly, 0600, getegid()},
      // Its mode may be there for the other name's sake.
      {"hard-linked", 0644, FileMode::kKeepExisting, 0600, getegid(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/" + c.name + ".json";
    if (c.existing) {
      dir.Write(std::string(c.name) + ".json", "old");
      ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), other_group), 0);
      ASSERT_EQ(chmod(path.c_str(), *c.existing), 0);
      if (c.second_name) fs::create_hard_link(path, path + ".other");
    }
    if (geteuid() != 0 && c.existing && !(*c.existing & 0200)) continue;  // refused: see the test below
    ASSERT_EQ(WriteFileAtomically(path, "new", c.how), std::nullopt);
    EXPECT_EQ(dir.Read(path), "new");
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_gid, c.group);
  }
  EXPECT_EQ(Names(dir.path()).size(), std::size(cases) + 1);
  EXPECT_EQ(dir.Read("hard-linked.json.other"), "old");

  // Through a symbolic link: the file it points to keeps its mode.
  fs::create_symlink("group-readable.json", dir.path() + "/link.json");
  ASSERT_EQ(WriteFileAtomically(dir.path() + "/link.json", "newer", FileMode::kKeepExisting), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/link.json"));
  EXPECT_EQ(dir.Read("group-readable.json"), "newer");
  EXPECT_EQ(StatOf(dir.path() + "/group-readable.json").st_mode & 07777, 0640u);
}

// Runs WriteFileAtomically(path, data, kKeepExisting) as a user who does not
// own the test's files: as nobody in a child process when the test runs as
// root (root may write every file), else in this process. Gives the error's
// text, "" when none.
std::string WriteAsAnotherUser(const std::string& path, const std::string& data) {
  const auto write = [&] {
    const sdk::Status status = WriteFileAtomically(path, data, FileMode::kKeepExisting);
    return status ? status->Text() : "";
  };
  return geteuid() == 0 ? test::RunAsNobody(write) : write();
}

TEST(WriteFileAtomicallyTest, AFileTheUserMayNotWriteIsRefusedAndNothingIsWritten) {
  test::TempDir dir("kv-atomic");
  // The folder lets anyone add and rename files: only the file's own mode
  // stands in the way.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string target = dir.Write("config.json", "old");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), kNobody, kNoGroup), 0);
  }
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  fs::create_symlink("config.json", dir.path() + "/link.json");
  for (const char* name : {"config.json", "link.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteAsAnotherUser(dir.path() + "/" + name, "new"), "write " + target + ": Permission denied");
    EXPECT_EQ(dir.Read("config.json"), "old");
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0444u);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"config.json", "link.json"}));
  }
}

TEST(WriteFileAtomicallyTest, AFileOfAnotherUserIsRefusedRootKeepsItsOwner) {
  // Only root can make a file of another user's.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer as nobody";
  test::TempDir dir("kv-atomic");
  // A folder anyone may write, and a file anyone may write: keeping its
  // mode would hand the new password to its owner.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string target = dir.Write("config.json", "{\"version\":1,\"aliases\":{}}");
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  fs::create_symlink("config.json", dir.path() + "/link.json");
  for (const char* name : {"config.json", "link.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteAsAnotherUser(dir.path() + "/" + name, "{\"password\": \"NEW-SECRET\"}"),
              "write " + target + ": the file belongs to another user");
    EXPECT_EQ(dir.Read("config.json"), "{\"version\":1,\"aliases\":{}}");
    EXPECT_EQ(StatOf(target).st_uid, 0u);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"config.json", "link.json"}));
  }

  // Root saving a user's file leaves it that user's, with its group and
  // mode: the user's own runs can still read and save it.
  constexpr gid_t kForeignGroup = 4242;
  ASSERT_EQ(chown(target.c_str(), kNobody, kForeignGroup), 0);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(WriteFileAtomically(target, "new", FileMode::kKeepExisting), std::nullopt);
  const struct stat info = StatOf(target);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kForeignGroup);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(WriteAsAnotherUser(target, "newer"), "");
  EXPECT_EQ(dir.Read("config.json"), "newer");
}

TEST(WriteFileAtomicallyTest, AGroupTheWriterMayNotGiveLosesItsBits) {
  // Only root can make a file of the writer's with a group the writer is
  // outside of.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer as nobody";
  test::TempDir dir("kv-atomic");
  // The writer's own folder, which nobody else may write: the file's mode
  // is kept there, but for the group's bits.
  ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  constexpr gid_t kForeignGroup = 4242;  // nobody is no member
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {
      {0640, 0600},  // a password the group could read
      {0660, 0600}, {0664, 0604}, {0604, 0604}, {0600, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string target = dir.Write("config.json", "{\"password\": \"old\"}");
    ASSERT_EQ(chown(target.c_str(), kNobody, kForeignGroup), 0);
    ASSERT_EQ(chmod(target.c_str(), c.before), 0);
    EXPECT_EQ(WriteAsAnotherUser(target, "new"), "");
    EXPECT_EQ(dir.Read("config.json"), "new");
    const struct stat info = StatOf(target);
    EXPECT_EQ(info.st_mode & 07777, c.after);
    EXPECT_EQ(info.st_gid, kNoGroup);
    EXPECT_EQ(info.st_uid, kNobody);
  }
}

TEST(WriteFileAtomicallyTest, AFileAnotherUserCouldHavePutThereIsWrittenOwnerOnly) {
  // Only root can make folders and files of other users.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the saver as nobody";
  constexpr uid_t kOther = 4242;  // a third user, neither the saver nor root
  struct Case {
    const char* name;
    bool as_root;   // the saver is root; else nobody
    mode_t shared;  // the folder that holds vk/ (root's)
    uid_t vk_owner;
    mode_t vk_mode;
    uid_t file_owner;
    mode_t before;
    mode_t after;  // the saved file's mode
    uid_t shared_owner = 0;
    // Given, the save runs in vk/ and is given this path relative to it;
    // else the file's absolute path.
    const char* relative = nullptr;
    // The saved file's owner when it is not file_owner.
    std::optional<uid_t> owner_after = std::nullopt;
  };
  // In each case's folder: vk/config.json, the file the save replaces. The
  // first case is another user's swap: in a folder anyone may write, that
  // user renamed the saver's vk/ away, made a vk/ of their own that the
  // saver may write (sticky, so only its owner counts), and moved the
  // saver's readable file into it.
  const Case cases[] = {
      {"the saver's file in another user's folder", false, 0777, kOther, 01777, kNobody, 0644, 0600},
      {"the saver's folder in a folder anyone may write", false, 0777, kNobody, 0755, kNobody, 0640, 0600},
      {"the saver's folder that its group may write", false, 0755, kNobody, 0775, kNobody, 0640, 0600},
      {"the saver's folder in a sticky folder", false, 01777, kNobody, 0755, kNobody, 0640, 0640},
      {"the saver's folder in root's", false, 0755, kNobody, 0700, kNobody, 0640, 0640},
      // Root leaves nothing of its own in a user's folder: that user's runs
      // could no longer save it.
      {"root's file in another user's folder", true, 0755, kNobody, 0755, 0, 0640, 0600, 0, nullptr, kNobody},
      {"root saving a user's file in that user's folder", true, 0755, kNobody, 0755, kNobody, 0640, 0640},
      // A relative path is judged as the absolute one: the folders above
      // the working folder count.
      {"the saver's folder in another user's", false, 0755, kNobody, 0700, kNobody, 0640, 0600, kOther},
      {"the same by ./", false, 0755, kNobody, 0700, kNobody, 0640, 0600, kOther, "./config.json"},
      {"the same by ../vk", false, 0755, kNobody, 0700, kNobody, 0644, 0600, kOther, "../vk/config.json"},
      {"the saver's folder in root's by ./", false, 0755, kNobody, 0700, kNobody, 0640, 0640, 0, "./config.json"},
  };
  test::TempDir dir("kv-atomic");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shared = dir.path() + "/" + std::to_string(++number);
    const std::string file = dir.Write(std::to_string(number) + "/vk/config.json", R"({"password":"old"})");
    ASSERT_EQ(chown(shared.c_str(), c.shared_owner, c.shared_owner), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.shared), 0);
    ASSERT_EQ(chown((shared + "/vk").c_str(), c.vk_owner, c.vk_owner), 0);
    ASSERT_EQ(chmod((shared + "/vk").c_str(), c.vk_mode), 0);
    ASSERT_EQ(chown(file.c_str(), c.file_owner, c.file_owner), 0);
    ASSERT_EQ(chmod(file.c_str(), c.before), 0);
    ASSERT_FALSE(c.as_root && c.relative) << "root's saves run in this process";
    const auto save = [&] {
      if (c.relative != nullptr && chdir((shared + "/vk").c_str()) != 0) return std::string("chdir failed");
      const sdk::Status status = WriteFileAtomically(c.relative != nullptr ? c.relative : file,
                                                     R"({"password":"NEW-SECRET"})", FileMode::kKeepExisting);
      return status ? status->Text() : "";
    };
    EXPECT_EQ(c.as_root ? save() : test::RunAsNobody(save), "");
    EXPECT_EQ(dir.Read(file), R"({"password":"NEW-SECRET"})");
    const struct stat info = StatOf(file);
    EXPECT_EQ(info.st_mode & 07777, c.after);
    EXPECT_EQ(info.st_uid, c.owner_after.value_or(c.file_owner));
  }
}

// Runs setfacl with `args`; false where it fails (not installed, or the file
// system takes no ACLs).
bool SetFacl(const std::string& args) { return std::system(("setfacl " + args + " 2>/dev/null").c_str()) == 0; }

// The access ACL of the file at `path` as stored; none when it has none.
std::optional<std::string> AccessAclOf(const std::string& path) {
  char value[1024];
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  if (size < 0) {
    EXPECT_EQ(errno, ENODATA) << path;
    return std::nullopt;
  }
  return std::string(value, static_cast<size_t>(size));
}

// Whether nobody (the user and its group) may open the file at `path` for
// reading.
bool NobodyReads(const std::string& path) {
  return test::RunAsNobody([&] {
           const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
           if (fd >= 0) close(fd);
           return std::string(fd >= 0 ? "reads" : "");
         }) == "reads";
}

TEST(WriteFileAtomicallyTest, TheNewFileCarriesTheReplacedFilesAclExactly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to try the files as nobody";
  test::TempDir dir("kv-atomic");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  if (!SetFacl("-m u:nobody:r '" + dir.path() + "'") || !SetFacl("-b '" + dir.path() + "'")) {
    GTEST_SKIP() << "setfacl is missing, or the file system takes no ACLs";
  }
  constexpr uid_t kOther = 4242;  // neither the saver nor nobody
  struct Case {
    const char* name;
    const char* folder_default;  // the folder's default ACL entries, none when null
    bool exists;                 // else the save makes the file
    const char* acl;             // the replaced file's ACL, none when null
    mode_t mode;                 // the replaced file's mode when it has no ACL
    gid_t group;                 // the replaced file's group
    bool by_nobody;              // the saver, and the owner of the file and its folder; else root
    bool carried;                // the new file's ACL is the replaced one's, else it has none
    mode_t after;
  };
  const Case cases[] = {
      // nobody is a member of the file's group, which the ACL shuts out.
      {"an ACL that shuts the file's group out", nullptr, true, "u::rw,u:4242:r,g::-,m::r,o::-", 0, kNoGroup, false,
       true, 0640},
      {"an ACL that lets nobody in by name", nullptr, true, "u::rw,u:nobody:r,g::-,m::r,o::-", 0, 0, false, true, 0640},
      // The new file would inherit the entry, and the kept mode's group
      // bits would become its mask.
      {"a folder's default ACL over a file without one", "u:nobody:r", true, nullptr, 0640, 0, false, false, 0640},
      {"a folder's default ACL over a file with its own", "u:nobody:r", true, "u::rw,u:4242:r,g::-,m::r,o::-", 0, 0,
       false, true, 0640},
      {"a folder's default ACL and no file yet", "u:nobody:r", false, nullptr, 0, 0, false, false, 0600},
      // The ACL's entry for the file's group would apply to the saver's.
      {"an ACL on a group the saver may not give", nullptr, true, "u::rw,u:4242:r,g::r,m::r,o::-", 0, kOther, true,
       false, 0600},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.path() + "/" + std::to_string(++number);
    const std::string file = folder + "/config.json";
    const uid_t saver = c.by_nobody ? kNobody : 0;
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), saver, saver), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    if (c.folder_default != nullptr) {
      ASSERT_TRUE(SetFacl("-d -m " + std::string(c.folder_default) + " " + folder));
    }
    std::optional<std::string> before;
    bool nobody_read = false;
    if (c.exists) {
      dir.Write(file, R"({"password":"old"})");
      ASSERT_EQ(chown(file.c_str(), saver, c.group), 0);
      // Written by this test, the file inherited the folder's default ACL.
      ASSERT_TRUE(SetFacl(c.acl != nullptr ? "--set " + std::string(c.acl) + " " + file : "-b " + file));
      before = AccessAclOf(file);
      ASSERT_EQ(before.has_value(), c.acl != nullptr);
      if (c.acl == nullptr) {
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
      }
      nobody_read = NobodyReads(file);
    }
    const auto save = [&] {
      const sdk::Status status = WriteFileAtomically(file, R"({"password":"NEW-SECRET"})", FileMode::kKeepExisting);
      return status ? status->Text() : "";
    };
    EXPECT_EQ(c.by_nobody ? test::RunAsNobody(save) : save(), "");
    EXPECT_EQ(dir.Read(file), R"({"password":"NEW-SECRET"})");
    EXPECT_EQ(AccessAclOf(file), c.carried ? before : std::nullopt);
    EXPECT_EQ(StatOf(file).st_mode & 07777, c.after);
    if (!c.by_nobody) {
      EXPECT_EQ(NobodyReads(file), nobody_read);
    }
  }
}

TEST(WriteFileAtomicallyTest, TheReplacedFilesModeAndAclAreKeptWithoutProc) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hide /proc and to run the saver as nobody";
  if (!test::RunWithoutProc([] { return std::string(); })) GTEST_SKIP() << "no mount namespace can be made";
  test::TempDir dir("kv-atomic");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const bool acls = SetFacl("-m u:nobody:r '" + dir.path() + "'") && SetFacl("-b '" + dir.path() + "'");
  const std::string home = dir.path() + "/home";
  fs::create_directory(home);
  ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
  struct Case {
    const char* name;
    bool proc;
    bool by_nobody;   // the saver and the file's owner; else root
    mode_t mode;      // the replaced file's mode when it has no ACL
    const char* acl;  // the replaced file's ACL, none when null
    mode_t after;
  };
  const Case cases[] = {
      {"a file without an ACL", false, false, 0640, nullptr, 0640},
      {"a file with an ACL", false, false, 0, "u::rw,u:4242:r,g::-,m::r,o::-", 0640},
      {"a file without an ACL, saved by its owner", false, true, 0640, nullptr, 0640},
      // Its ACL can only be read through /proc: without it, the file's ACL
      // cannot be told, and the new file is written 0600.
      {"the user's file the user may not read", true, true, 0260, nullptr, 0260},
      {"the user's file the user may not read, without /proc", false, true, 0260, nullptr, 0600},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.acl != nullptr && !acls) continue;
    // Root's file in root's folder, nobody's in nobody's: where no other
    // user could have put it.
    const std::string file = (c.by_nobody ? home : dir.path()) + "/" + std::to_string(++number) + ".json";
    dir.Write(file, R"({"password":"old"})");
    const uid_t owner = c.by_nobody ? kNobody : 0;
    ASSERT_EQ(chown(file.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    if (c.acl != nullptr) {
      ASSERT_TRUE(SetFacl("--set " + std::string(c.acl) + " " + file));
    }
    const std::optional<std::string> before = AccessAclOf(file);
    const auto save = [&] {
      const sdk::Status status = WriteFileAtomically(file, R"({"password":"NEW-SECRET"})", FileMode::kKeepExisting);
      return status ? status->Text() : "";
    };
    const auto as_saver = [&] { return c.by_nobody ? test::RunAsNobody(save) : save(); };
    EXPECT_EQ(c.proc ? as_saver() : test::RunWithoutProc(as_saver), "");
    EXPECT_EQ(dir.Read(file), R"({"password":"NEW-SECRET"})");
    EXPECT_EQ(StatOf(file).st_mode & 07777, c.after);
    EXPECT_EQ(AccessAclOf(file), before);
  }
}

TEST(WriteFileAtomicallyTest, FoldersAreMadeOwnerOnlyUnderAnyUmask) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the saver as nobody";
  // A folder made without its owner's bits would lock the user out of
  // every later run. Root enters any folder: the saver is another user, or
  // root in that user's folder, which leaves the folders and files it makes
  // there to that user. A folder its owner may not read is given its mode
  // through a descriptor that is only a path: by fchmodat2 (Linux 6.6), else
  // through /proc. Where neither is there, it is removed again, and the
  // message names the step that failed.
  test::TempDir dir("kv-atomic");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  constexpr uid_t kOther = 4242;  // neither the saver nor root
  const struct Place {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool by_root;  // the saver is root; else nobody
  } places[] = {
      {"home", kNobody, 0755, false},
      {"shared", 0, 0777, false},
      {"another user's", kOther, 0777, false},
      {"root in the user's home", kNobody, 0755, true},
  };
  const bool namespaces = test::RunWithoutProc([] { return std::string(); }).has_value();
  for (const Place& place : places) {
    const std::string folder = dir.path() + "/" + place.name;
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), place.owner, place.owner), 0);
    ASSERT_EQ(chmod(folder.c_str(), place.mode), 0);
    for (const bool proc : {true, false}) {
      if (!proc && !namespaces) continue;
      for (const mode_t mask : {0077, 0277, 0700, 0777}) {
        const std::string base = folder + "/" + (proc ? "" : "no-proc-") + std::to_string(mask);
        SCOPED_TRACE(base);
        // The configuration folder and its parent, then the sessions folder
        // in it.
        const std::string config = base + "/kv/config.json";
        const std::string session = base + "/kv/sessions/0123abcd";
        const auto save = [&] {
          umask(mask);
          std::string outcome;
          for (const auto& [path, mode] :
               {std::pair{config, FileMode::kKeepExisting}, std::pair{session, FileMode::kOwnerOnly}}) {
            const sdk::Status status =
                WriteFileAtomically(path, R"({"password":"secret"})", mode, SaveTarget::MissingFolders::kMake);
            if (status) outcome += status->Text() + "\n";
          }
          return outcome;
        };
        // The umask is the child's own.
        const auto as_saver = [&] {
          return place.by_root ? test::RunInChild([] { return true; }, save).value() : test::RunAsNobody(save);
        };
        const std::string outcome = proc ? as_saver() : test::RunWithoutProc(as_saver).value();
        const bool unreadable = (mask & 0400) != 0;
        if (!proc && !place.by_root && unreadable && !outcome.empty()) {
          const std::string failed = "chmod " + base + ": Permission denied\n";
          EXPECT_EQ(outcome, failed + failed);
          EXPECT_FALSE(fs::exists(base));
          continue;
        }
        EXPECT_EQ(outcome, "");
        for (const std::string& made : {base, base + "/kv", base + "/kv/sessions"}) {
          const struct stat info = StatOf(made);
          EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
          EXPECT_EQ(info.st_uid, kNobody) << made;
          EXPECT_EQ(info.st_gid, kNoGroup) << made;
        }
        for (const std::string& file : {config, session}) {
          EXPECT_EQ(dir.Read(file), R"({"password":"secret"})");
          const struct stat info = StatOf(file);
          EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
          EXPECT_EQ(info.st_uid, kNobody) << file;
        }
      }
    }
  }
}

struct stat LstatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(WriteFileAtomicallyTest, WhatTakesANewFoldersNameIsNeitherChangedNorGivenAway) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, whose folders in a user's folder go to that user";
  // Root saves into a user's folder, which the user may write, making the
  // configuration folder there. The folder's set-group-ID bit gives every
  // folder made in it that bit, so the new folder's mode is set whatever the
  // umask, and root gives the folder to the user. Right after it is made
  // (a hook of the walk's, exactly then), the user swaps it for something
  // else of theirs: a hard link to a file of root's elsewhere, a link, a
  // folder of root's that was already in the user's folder. None of it
  // changes mode or owner, the walk does not go into it, and nothing is
  // written.
  test::TempDir dir("kv-atomic");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string home = dir.path() + "/home";
  fs::create_directory(home);
  ASSERT_EQ(chown(home.c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(chmod(home.c_str(), 02755), 0);
  const std::string shadow = dir.Write("shadow", "root's");
  ASSERT_EQ(chmod(shadow.c_str(), 0640), 0);
  const std::string root_folder = dir.path() + "/root";
  fs::create_directory(root_folder);
  ASSERT_EQ(chmod(root_folder.c_str(), 0700), 0);
  const std::string swap = home + "/swap";
  const std::string made = home + "/cfg";
  constexpr const char* kReplaced = "another file took the new folder's name meanwhile";
  const struct Case {
    const char* name;
    std::function<void()> put;  // puts the user's thing at `swap`
    std::string changed;        // what must keep its owner and mode
    uid_t owner;
    mode_t mode;
    const char* reason;
  } cases[] = {
      {"a hard link to a file of root's elsewhere", [&] { ASSERT_EQ(link(shadow.c_str(), swap.c_str()), 0); }, shadow,
       0, 0640, kReplaced},
      {"a link to a folder of root's", [&] { fs::create_directory_symlink(root_folder, swap); }, root_folder, 0, 0700,
       kReplaced},
      {"a folder of root's with a file in it",
       [&] {
         fs::create_directory(swap);
         ASSERT_EQ(chmod(swap.c_str(), 0700), 0);
         dir.Write(swap + "/secret", "root's");
       },
       made, 0, 0700, "files were put in the new folder meanwhile"},
      {"an empty folder of root's others may read",
       [&] {
         fs::create_directory(swap);
         ASSERT_EQ(chmod(swap.c_str(), 0755), 0);
       },
       made, 0, 0755, kReplaced},
      {"a folder of the user's",
       [&] {
         fs::create_directory(swap);
         ASSERT_EQ(chown(swap.c_str(), kNobody, kNoGroup), 0);
         ASSERT_EQ(chmod(swap.c_str(), 0755), 0);
       },
       made, kNobody, 0755, kReplaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.put();
    const auto exchange = [&](int folder, const std::string& name) {
      if (name == "cfg") {
        EXPECT_EQ(renameat2(folder, "cfg", folder, "swap", RENAME_EXCHANGE), 0) << strerror(errno);
      }
    };
    auto target = SaveTarget::Open(made + "/kv/config.json", SaveTarget::MissingFolders::kMake, "write", exchange);
    ASSERT_FALSE(target.has_value());
    EXPECT_EQ(target.error().message, "mkdir " + made + ": " + c.reason);
    const struct stat kept = LstatOf(c.changed);
    EXPECT_EQ(kept.st_uid, c.owner);
    EXPECT_EQ(kept.st_mode & 07777, c.mode);
    EXPECT_EQ(dir.Read(shadow), "root's");
    if (fs::is_directory(fs::symlink_status(made))) {
      EXPECT_FALSE(fs::exists(made + "/kv"));
    }
    if (fs::exists(made + "/secret")) {
      EXPECT_EQ(LstatOf(made + "/secret").st_uid, 0u);
    }
    // Root's new folder, where the user moved it: still empty.
    EXPECT_TRUE(fs::is_empty(swap));
    fs::remove_all(made);
    fs::remove_all(swap);
  }
}

TEST(WriteFileAtomicallyTest, DataPastTheReadBoundWritesNothing) {
  test::TempDir dir("kv-atomic");
  const std::string target = dir.Write("config.json", "old");
  const std::string most(kMaxOwnFileSize, 'x');  // as large as may be read back
  for (const FileMode how : {FileMode::kKeepExisting, FileMode::kOwnerOnly}) {
    const sdk::Status status = WriteFileAtomically(target, most + "x", how);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Text(), "write " + target + ": the file would be too large, " +
                                  std::to_string(kMaxOwnFileSize + 1) +
                                  " bytes; the program reads at most 8 MiB of its files");
    EXPECT_EQ(dir.Read("config.json"), "old");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"config.json"});
  }
  ASSERT_EQ(WriteFileAtomically(target, most, FileMode::kKeepExisting), std::nullopt);
  EXPECT_EQ(dir.Read("config.json").size(), most.size());
}

TEST(WriteFileAtomicallyTest, APathThatNamesAFolderWritesNothing) {
  // "config.json/" is no name of the file config.json, and no file can be
  // made under it.
  test::TempDir dir("kv-atomic");
  dir.Write("config.json", "old");
  fs::create_symlink("config.json/", dir.path() + "/slash.json");
  fs::create_symlink(".", dir.path() + "/dot.json");
  const std::set<std::string> names{"config.json", "slash.json", "dot.json"};
  const std::string p = dir.path() + "/";
  const struct {
    std::string path;
    std::string refused;  // the path in the message
  } cases[] = {
      {p + "config.json/", p + "config.json/"},   {p + "config.json//", p + "config.json//"},
      {p + "config.json/.", p + "config.json/."}, {p + "missing.json/", p + "missing.json/"},
      {p + "slash.json", p + "slash.json"},       {p + "dot.json", p + "dot.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (const FileMode how : {FileMode::kKeepExisting, FileMode::kOwnerOnly}) {
      const sdk::Status status = WriteFileAtomically(c.path, "new", how);
      ASSERT_TRUE(status);
      EXPECT_EQ(status->Text(), "write " + c.refused + ": " + std::strerror(EISDIR));
      EXPECT_EQ(dir.Read("config.json"), "old");
      EXPECT_EQ(Names(dir.path()), names);
    }
  }
}

TEST(WriteFileAtomicallyTest, OnlyLinksOfTheUserOrOfRootAreFollowedAnywhereOnThePath) {
  // Only root can make links of other users.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
  constexpr uid_t kOther = 4242;  // a third user, neither the saver nor root
  enum class Owner { kSaver, kRoot, kOther };
  struct Link {
    const char* at;
    const char* to;
    Owner owner;
  };
  struct Case {
    const char* name;
    bool as_root;  // the saver is root, and the other user nobody; else the saver is nobody
    std::vector<Link> links;
    const char* path;     // what the save is given, in the case's folder
    const char* refused;  // the link the save refuses, none when it follows them all
  };
  // In each case's folder: home/settings.json, the saver's own file, which a
  // link of another user's would have the save replace (its keys lost, its
  // mode 0644 handing the password to whoever made the link); w/, a folder
  // anyone may write, and t/, one that is also sticky, as /tmp is.
  const Case cases[] = {
      {"another's link in a folder anyone may write",
       false,
       {{"w/b.json", "../home/settings.json", Owner::kOther}},
       "w/b.json",
       "w/b.json"},
      {"another's link in a sticky folder",
       false,
       {{"t/b.json", "../home/settings.json", Owner::kOther}},
       "t/b.json",
       "t/b.json"},
      {"another's link to a folder on the path",
       false,
       {{"t/x", "../home", Owner::kOther}},
       "t/x/settings.json",
       "t/x"},
      {"another's link second in a chain",
       false,
       {{"mine.json", "w/b.json", Owner::kSaver}, {"w/b.json", "../home/settings.json", Owner::kOther}},
       "mine.json",
       "w/b.json"},
      {"the user's own link in a sticky folder",
       false,
       {{"t/b.json", "../home/settings.json", Owner::kSaver}},
       "t/b.json",
       nullptr},
      {"the user's own link to a folder", false, {{"t/x", "../home", Owner::kSaver}}, "t/x/settings.json", nullptr},
      {"root's link", false, {{"w/b.json", "../home/settings.json", Owner::kRoot}}, "w/b.json", nullptr},
      {"root led by a user's link",
       true,
       {{"w/b.json", "../home/settings.json", Owner::kOther}},
       "w/b.json",
       "w/b.json"},
      {"root's own link", true, {{"w/b.json", "../home/settings.json", Owner::kRoot}}, "w/b.json", nullptr},
  };
  test::TempDir dir("kv-atomic");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string case_folder = std::to_string(++number);
    const std::string folder = dir.path() + "/" + case_folder;
    const uid_t saver = c.as_root ? 0 : kNobody;
    const uid_t other = c.as_root ? kNobody : kOther;
    for (const auto& [name, mode] : {std::pair{"", 0755}, {"/w", 0777}, {"/t", 01777}}) {
      fs::create_directory(folder + name);
      ASSERT_EQ(chmod((folder + name).c_str(), static_cast<mode_t>(mode)), 0);
    }
    const std::string settings = dir.Write(case_folder + "/home/settings.json", "{\"keep\":\"me\"}");
    for (const std::string& path : {folder + "/home", settings}) {
      ASSERT_EQ(chown(path.c_str(), saver, saver), 0);
    }
    ASSERT_EQ(chmod((folder + "/home").c_str(), 0755), 0);
    ASSERT_EQ(chmod(settings.c_str(), 0644), 0);
    for (const Link& link : c.links) {
      const std::string at = folder + "/" + link.at;
      fs::create_symlink(link.to, at);
      const uid_t owner = link.owner == Owner::kSaver ? saver : link.owner == Owner::kRoot ? 0 : other;
      ASSERT_EQ(lchown(at.c_str(), owner, owner), 0);
    }
    for (const FileMode how : {FileMode::kKeepExisting, FileMode::kOwnerOnly}) {
      const auto save = [&] {
        const sdk::Status status = WriteFileAtomically(folder + "/" + c.path, "{}", how);
        return status ? status->Text() : "";
      };
      const std::string outcome = c.as_root ? save() : test::RunAsNobody(save);
      if (c.refused == nullptr) {
        EXPECT_EQ(outcome, "");
        EXPECT_EQ(dir.Read(settings), "{}");
        EXPECT_EQ(StatOf(settings).st_uid, saver);
        dir.Write(case_folder + "/home/settings.json", "{\"keep\":\"me\"}");
      } else {
        EXPECT_EQ(outcome, "write " + folder + "/" + c.refused + ": not following a link that belongs to another user");
        EXPECT_EQ(dir.Read(settings), "{\"keep\":\"me\"}");
      }
      EXPECT_EQ(Names(folder + "/home"), std::set<std::string>{"settings.json"});
      for (const Link& link : c.links) EXPECT_TRUE(fs::is_symlink(folder + "/" + link.at)) << link.at;
    }
  }
}

TEST(WriteFileAtomicallyTest, AFullDiskNamesTheFileBeingSaved) {
  // A file size limit fails the write as a full disk does, in a child
  // process of its own.
  test::TempDir dir("kv-atomic");
  const std::string target = dir.path() + "/config.json";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = 4, .rlim_max = 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    const sdk::Status status = WriteFileAtomically(target, "{\"password\": \"secret\"}", FileMode::kKeepExisting);
    _exit(status && status->Text() == "write " + target + ": " + std::strerror(EFBIG) ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(waitpid(child, &wait_status, 0), child);
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace kv::client
