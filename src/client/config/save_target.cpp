#include "src/client/config/save_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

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

// Gives the folder `name` in `folder`, which this run has just made
// (`made` describes it), mode 0700: the umask may have taken bits away,
// the owner's among them, and a folder its owner may not read or enter
// would lock the user out of every later run. The folder may be neither
// readable nor searchable, so its mode is set by name, never through a
// link put at that name meanwhile. Where neither the kernel nor /proc sets
// a mode by name without following links, the name is followed only where
// nobody else may have replaced it; elsewhere the folder is opened for
// reading, which the owner's read bit or root allows. Gives the errno of a
// failure, 0 on success.
int MakeOwnerOnly(int folder, const std::string& name, const struct stat& made) {
  if ((made.st_mode & 07777) == 0700) return 0;
  if (fchmodat(folder, name.c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  struct stat parent {};
  if (fstat(folder, &parent) == 0 && !OthersMayPlace(parent)) {
    return fchmodat(folder, name.c_str(), 0700, 0) == 0 ? 0 : errno;
  }
  const int opened = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return errno;
  const bool same = SameFile(opened, made);
  const int error = !same ? ESTALE : fchmod(opened, 0700) == 0 ? 0 : errno;
  close(opened);
  return error;
}

// Run as root, gives the folder `name` in `folder`, which this run has just
// made (`made` describes it), to the user whose folder holds it (see
// GivenOwner): the user's runs must be able to enter it and make files in
// it. Through a descriptor of the folder itself, so nothing put at the name
// meanwhile changes hands. Gives the errno of a failure, 0 on success.
int GiveAway(int folder, const std::string& name, const struct stat& made) {
  const std::optional<Owner> owner = GivenOwner(folder, nullptr);
  if (!owner) return 0;
  const int opened = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return errno;
  const bool same = SameFile(opened, made);
  const int error = !same ? ESTALE : fchownat(opened, "", owner->user, owner->group, AT_EMPTY_PATH) == 0 ? 0 : errno;
  close(opened);
  return error;
}

// Makes the folder `name` in `folder` with mode 0700 whatever the umask,
// and root's in another user's folder that user's; one made meanwhile by
// another run is no error. Where the folder this run made cannot be given
// that mode or owner, it is removed again (it is still empty): a folder left
// without its owner's bits, or root's in the user's folder, would lock the
// user out of every later run. Gives the step that failed ("mkdir", "chmod",
// "chown") and its errno; none on success.
std::optional<std::pair<const char*, int>> MakeFolder(int folder, const std::string& name) {
  if (mkdirat(folder, name.c_str(), 0700) != 0) {
    if (errno == EEXIST) return std::nullopt;
    return std::pair{"mkdir", errno};
  }
  struct stat made {};
  if (fstatat(folder, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) return std::pair{"mkdir", errno};
  if (!S_ISDIR(made.st_mode)) return std::pair{"mkdir", ENOTDIR};
  std::pair<const char*, int> failed{"chmod", MakeOwnerOnly(folder, name, made)};
  if (failed.second == 0) failed = {"chown", GiveAway(folder, name, made)};
  if (failed.second == 0) return std::nullopt;
  // Another folder at the name (ESTALE) is not this run's to remove.
  if (failed.second != ESTALE) unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  return failed;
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
                                                                std::string_view verb) {
  Position at;
  const bool absolute = !path.empty() && path.front() == '/';
  if (!at.Start(absolute)) return std::unexpected(SystemFailure(verb, absolute ? "/" : ".", errno));
  std::deque<std::string> rest;
  PushFront(rest, path);
  if (rest.empty()) return std::unexpected(SystemFailure(verb, path, path.empty() ? ENOENT : EISDIR));
  // "file/" names a folder: it is not the file "file".
  if (NamesFolder(path)) return std::unexpected(SystemFailure(verb, path, EISDIR));
  int links = 0;
  int made = 0;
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
      if (errno == ENOENT && last) return SaveTarget(at.Release(), at.Path(), name, at.others_could_place());
      // A missing folder is made, and then walked as any other; one that
      // keeps vanishing ends the walk.
      if (errno == ENOENT && missing == MissingFolders::kMake && ++made <= kMaxLinks) {
        if (const auto failed = MakeFolder(at.fd(), name)) {
          return std::unexpected(SystemFailure(failed->first, at.PathOf(name), failed->second));
        }
        rest.push_front(name);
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
      return SaveTarget(at.Release(), at.Path(), name, at.others_could_place());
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

SaveTarget::SaveTarget(int folder, std::string folder_path, std::string name, bool others_could_place)
    : folder_(folder),
      folder_path_(std::move(folder_path)),
      name_(std::move(name)),
      others_could_place_(others_could_place) {}

SaveTarget::SaveTarget(SaveTarget&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      folder_path_(std::move(other.folder_path_)),
      name_(std::move(other.name_)),
      others_could_place_(other.others_could_place_) {}

SaveTarget& SaveTarget::operator=(SaveTarget&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    folder_path_ = std::move(other.folder_path_);
    name_ = std::move(other.name_);
    others_could_place_ = other.others_could_place_;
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
