#include "src/client/config/save_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "src/client/config/file_identity.h"
#include "src/client/config/given_owner.h"
#include "src/client/config/regular_file.h"

namespace kv::client {
namespace {

constexpr int kMaxLinks = 40;

// The names of `path` in front of `names`, in order; empty names and "."
// name nothing and are dropped.
void PushFront(std::deque<std::string>& names, std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const std::string_view::size_type slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

// Whether users other than this one and root may put files in the folder
// `info` describes, or move away what is there: it is another user's, or
// its group or anyone may write it without the sticky bit.
bool OthersMayPlace(const struct stat& info) {
  const bool owned = info.st_uid == geteuid() || info.st_uid == 0;
  const bool shared = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
  return !owned || shared;
}

// The folder a walk has reached: its open descriptor, and its path as the
// names walked (links resolved) for messages.
class Position {
 public:
  Position() = default;
  Position(const Position&) = delete;
  Position& operator=(const Position&) = delete;
  ~Position() {
    if (fd_ >= 0) close(fd_);
  }

  // Starts again at "/" or at the working folder. A relative path is judged
  // as its absolute path would be: the folders above the working folder,
  // up to "/", count as folders the walk went through.
  bool Start(bool absolute) {
    absolute_ = absolute;
    names_.clear();
    if (!Enter(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC), {})) return false;
    if (!absolute) NoteFoldersAbove();
    return true;
  }
  // Moves into the folder `fd` (this position's child `name`, or its parent
  // for ".."); false when `fd` is no descriptor.
  bool Enter(int fd, std::string_view name) {
    if (fd < 0) return false;
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    NoteWhoMayWrite();
    if (name == "..") {
      if (!names_.empty() && names_.back() != "..") {
        names_.pop_back();
      } else if (!absolute_) {
        names_.emplace_back("..");
      }
    } else if (!name.empty()) {
      names_.emplace_back(name);
    }
    return true;
  }
  int fd() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  // Whether a folder this position has been in let another user put files
  // in it (see SaveTarget::others_could_place).
  bool others_could_place() const { return others_could_place_; }

  std::string Path() const {
    std::string path = absolute_ ? "/" : "";
    for (const auto& name : names_) {
      if (!path.empty() && path.back() != '/') path += '/';
      path += name;
    }
    return path.empty() ? "." : path;
  }
  std::string PathOf(std::string_view name) const {
    std::string path = Path();
    if (path == ".") return std::string(name);
    if (path.back() != '/') path += '/';
    return path + std::string(name);
  }

 private:
  // Notes whether others may put files in the current folder: it is
  // another user's, or its group or anyone may write it without the sticky
  // bit. A folder that cannot be examined counts as one they may.
  void NoteWhoMayWrite() {
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
      others_could_place_ = true;
      return;
    }
    NoteWhoMayWrite(info);
  }
  void NoteWhoMayWrite(const struct stat& info) {
    if (OthersMayPlace(info)) others_could_place_ = true;
  }

  // Notes who may write each folder above the current one, up to the root
  // (the folder that is its own parent). One that cannot be reached counts
  // as one others may write.
  void NoteFoldersAbove() {
    struct stat below {};
    if (fstat(fd_, &below) != 0) {
      others_could_place_ = true;
      return;
    }
    int at = fd_;
    while (true) {
      const int above = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (at != fd_) close(at);
      struct stat info {};
      if (above < 0 || fstat(above, &info) != 0) {
        if (above >= 0) close(above);
        others_could_place_ = true;
        return;
      }
      if (info.st_dev == below.st_dev && info.st_ino == below.st_ino) {
        close(above);
        return;
      }
      NoteWhoMayWrite(info);
      below = info;
      at = above;
    }
  }

  int fd_ = -1;
  bool absolute_ = false;
  std::vector<std::string> names_;
  bool others_could_place_ = false;
};

SaveTarget::Failure SystemFailure(std::string_view what, const std::string& path, int error) {
  return {.message = std::string(what) + " " + path + ": " + std::strerror(error), .error = error};
}

// The folder `name` in `folder` that this run has just made, opened without
// following a link: for reading where it can be (root, or an owner the
// umask left the read bit), else only as a path (`path_only`). -1, with
// errno set, when nothing of the kind can be opened there.
int OpenMade(int folder, const std::string& name, bool& path_only) {
  path_only = false;
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  path_only = true;
  return openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the open folder `info` describes is one as this run makes them: a
// folder of this run's user with no mode bits beyond the owner's (which the
// umask may have taken) and the set-group-ID bit that a parent folder with
// that bit gives it. Anything else was put at the name by someone else.
bool AsMade(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07777 & ~(0700 | S_ISGID)) == 0;
}

// 0 when the folder open for reading as `fd` holds nothing but "." and
// "..", ENOTEMPTY when it holds more, else the errno of a failed reading.
// Read through a descriptor of its own that shares `fd`'s position, which
// nothing else reads from.
int EmptyOrWhy(int fd) {
  const int listed = dup(fd);
  if (listed < 0) return errno;
  DIR* dir = fdopendir(listed);
  if (dir == nullptr) {
    const int error = errno;
    close(listed);
    return error;
  }
  int why = 0;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      why = ENOTEMPTY;
      break;
    }
  }
  if (why == 0 && errno != 0) why = errno;
  closedir(dir);
  return why;
}

#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452  // the same number on every architecture
#endif

// Sets the mode of the folder open only as a path as `fd`: through
// fchmodat2 (Linux 6.6 and later), else through the descriptor's /proc
// entry, which leads to the file the descriptor is open on and to no other.
// Where neither is there, the mode cannot be set: the folder can be opened
// neither for reading (EACCES) nor by anything else that sets a mode.
// Gives the errno of a failure, 0 on success.
int ChangePathMode(int fd, mode_t mode) {
  if (syscall(SYS_fchmodat2, fd, "", mode, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOSYS && errno != EINVAL && errno != EPERM) return errno;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (chmod(self.c_str(), mode) == 0) return 0;
  return errno == ENOENT ? EACCES : errno;
}

SaveTarget::Failure Replaced(const std::string& path) {
  return {.message = "mkdir " + path + ": another file took the new folder's name meanwhile", .error = ESTALE};
}

// Makes the folder `name` in `folder` (`path` names it in messages) with
// mode 0700 whatever the umask, and, run as root in another user's folder,
// that user's (see GivenOwner): the user's runs must be able to enter it and
// make files in it, and a folder without its owner's bits would lock the
// user out of every later run. `made`, when given, is called once the
// folder is made.
// What this run made is opened once, right after it is made, without
// following a link, and its mode and owner are set through that descriptor
// only, never by its name: a hard link to another file, a link, or another
// folder put at the name meanwhile is never changed, and the walk fails.
// Nor is the folder changed unless that descriptor shows a folder of this
// run's user, empty, with no more than the mode it was made with: a folder
// of root's with files in it, or of another mode, that was already in the
// user's folder and is swapped in is not given away (an empty one as made
// gives nothing away). One the umask left unreadable to its owner is opened only as
// a path: it takes its mode first (see ChangePathMode) and is then opened
// again, through that descriptor, for reading.
// Gives the folder open (its descriptor the caller's), or -1 when another
// run made it first or it is gone again: the walk then looks at the name as
// at any other. Where the folder cannot be given that mode or owner, it is
// removed again when the name still leads to it (see RemoveIfStill): a
// folder left root's in the user's folder would lock the user out too. A
// user who moves it away meanwhile (right after it is made, or between
// that look and the removal) keeps it, empty, in the user's own folder.
std::expected<int, SaveTarget::Failure> MakeFolder(int folder, const std::string& name, const std::string& path,
                                                   const SaveTarget::MadeHook& made) {
  if (mkdirat(folder, name.c_str(), 0700) != 0) {
    if (errno == EEXIST) return -1;
    return std::unexpected(SystemFailure("mkdir", path, errno));
  }
  if (made) made(folder, name);
  bool path_only = false;
  int fd = OpenMade(folder, name, path_only);
  if (fd < 0) {
    if (errno == ENOENT) return -1;
    if (errno == ENOTDIR || errno == ELOOP) return std::unexpected(Replaced(path));
    return std::unexpected(SystemFailure("mkdir", path, errno));
  }
  // Removes what was made (while it is still at the name) and tells why.
  const auto fail = [&](const char* step, int error) {
    RemoveIfStill(folder, name, fd, true);
    close(fd);
    return std::unexpected(SystemFailure(step, path, error));
  };
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return std::unexpected(SystemFailure("mkdir", path, error));
  }
  if (!AsMade(info)) {
    close(fd);
    return std::unexpected(Replaced(path));
  }
  const std::optional<Owner> owner = GivenOwner(folder, nullptr);
  bool mode_due = (info.st_mode & 07777) != 0700;
  if (!mode_due && !owner) return fd;
  if (path_only) {
    // A folder of this run's user (never root's: root reads every folder),
    // which only this user may change.
    if (const int error = ChangePathMode(fd, 0700)) return fail("chmod", error);
    const int readable = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return fail("chmod", errno);
    close(fd);
    fd = readable;
    mode_due = false;
  }
  if (const int why = EmptyOrWhy(fd)) {
    close(fd);
    if (why != ENOTEMPTY) return std::unexpected(SystemFailure("mkdir", path, why));
    return std::unexpected(SaveTarget::Failure{
        .message = "mkdir " + path + ": files were put in the new folder meanwhile", .error = ENOTEMPTY});
  }
  if (mode_due && fchmod(fd, 0700) != 0) return fail("chmod", errno);
  if (owner && fchown(fd, owner->user, owner->group) != 0) return fail("chown", errno);
  return fd;
}

// The text of the link `fd` (opened O_PATH | O_NOFOLLOW): what it points to.
std::expected<std::string, int> LinkText(int fd, off_t size_hint) {
  std::vector<char> buffer(static_cast<size_t>(size_hint > 0 ? size_hint : 255) + 1);
  while (true) {
    const ssize_t size = readlinkat(fd, "", buffer.data(), buffer.size());
    if (size < 0) return std::unexpected(errno);
    if (static_cast<size_t>(size) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(size));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::expected<SaveTarget, SaveTarget::Failure> SaveTarget::Open(const std::string& path, MissingFolders missing,
                                                                std::string_view verb, MadeHook made) {
  Position at;
  const bool absolute = !path.empty() && path.front() == '/';
  if (!at.Start(absolute)) return std::unexpected(SystemFailure(verb, absolute ? "/" : ".", errno));
  std::deque<std::string> rest;
  PushFront(rest, path);
  if (rest.empty()) return std::unexpected(SystemFailure(verb, path, path.empty() ? ENOENT : EISDIR));
  // "file/" names a folder: it is not the file "file".
  if (NamesFolder(path)) return std::unexpected(SystemFailure(verb, path, EISDIR));
  int links = 0;
  int folders_made = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    if (name == "..") {
      if (last) return std::unexpected(SystemFailure(verb, at.Path() + "/..", EISDIR));
      if (!at.Enter(openat(at.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC), name)) {
        return std::unexpected(SystemFailure(verb, at.Path() + "/..", errno));
      }
      continue;
    }
    const int child = openat(at.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      // A missing file is one the save creates.
      if (errno == ENOENT && last) {
        return SaveTarget(at.Release(), at.Path(), name, at.others_could_place(), std::move(made));
      }
      // A missing folder is made and entered through the descriptor it was
      // made with; one another run made first is walked as any other, and
      // one that keeps vanishing ends the walk.
      if (errno == ENOENT && missing == MissingFolders::kMake && ++folders_made <= kMaxLinks) {
        auto folder = MakeFolder(at.fd(), name, at.PathOf(name), made);
        if (!folder) return std::unexpected(std::move(folder.error()));
        if (*folder >= 0) {
          at.Enter(*folder, name);
        } else {
          rest.push_front(name);
        }
        continue;
      }
      return std::unexpected(SystemFailure(verb, at.PathOf(name), errno));
    }
    struct stat info {};
    if (fstat(child, &info) != 0) {
      const int error = errno;
      close(child);
      return std::unexpected(SystemFailure(verb, at.PathOf(name), error));
    }
    if (S_ISLNK(info.st_mode)) {
      // Read from the descriptor, the link whose owner was just checked is
      // the one followed, even if another takes its name meanwhile.
      if (info.st_uid != geteuid() && info.st_uid != 0) {
        close(child);
        return std::unexpected(Failure{.message = std::string(verb) + " " + at.PathOf(name) +
                                                  ": not following a link that belongs to another user"});
      }
      std::expected<std::string, int> text = std::unexpected(ELOOP);
      if (++links <= kMaxLinks) text = LinkText(child, info.st_size);
      close(child);
      if (!text) return std::unexpected(SystemFailure(verb, at.PathOf(name), text.error()));
      if (text->empty()) return std::unexpected(SystemFailure(verb, at.PathOf(name), ENOENT));
      if (text->front() == '/' && !at.Start(true)) return std::unexpected(SystemFailure(verb, "/", errno));
      // A link at the end of the path to "/", "." or "file/" names a folder.
      if (last && NamesFolder(*text)) return std::unexpected(SystemFailure(verb, at.PathOf(name), EISDIR));
      PushFront(rest, *text);
      continue;
    }
    if (last) {
      close(child);
      return SaveTarget(at.Release(), at.Path(), name, at.others_could_place(), std::move(made));
    }
    if (!S_ISDIR(info.st_mode)) {
      close(child);
      return std::unexpected(SystemFailure(verb, at.PathOf(name), ENOTDIR));
    }
    at.Enter(child, name);
  }
  // Unreachable: the last name returns above.
  return std::unexpected(SystemFailure(verb, path, ENOENT));
}

SaveTarget::SaveTarget(int folder, std::string folder_path, std::string name, bool others_could_place, MadeHook made)
    : folder_(folder),
      folder_path_(std::move(folder_path)),
      name_(std::move(name)),
      others_could_place_(others_could_place),
      made_(std::move(made)) {}

SaveTarget::SaveTarget(SaveTarget&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      folder_path_(std::move(other.folder_path_)),
      name_(std::move(other.name_)),
      others_could_place_(other.others_could_place_),
      made_(std::move(other.made_)) {}

SaveTarget& SaveTarget::operator=(SaveTarget&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    folder_path_ = std::move(other.folder_path_);
    name_ = std::move(other.name_);
    others_could_place_ = other.others_could_place_;
    made_ = std::move(other.made_);
  }
  return *this;
}

SaveTarget::~SaveTarget() {
  if (folder_ >= 0) close(folder_);
}

std::string SaveTarget::PathOf(std::string_view name) const {
  if (folder_path_ == ".") return std::string(name);
  return folder_path_ + (folder_path_.back() == '/' ? "" : "/") + std::string(name);
}

}  // namespace kv::client
