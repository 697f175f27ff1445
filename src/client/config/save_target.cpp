#include "src/client/config/save_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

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

  // Starts again at "/" or at the working folder.
  bool Start(bool absolute) {
    absolute_ = absolute;
    names_.clear();
    return Enter(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC), {});
  }
  // Moves into the folder `fd` (this position's child `name`, or its parent
  // for ".."); false when `fd` is no descriptor.
  bool Enter(int fd, std::string_view name) {
    if (fd < 0) return false;
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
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
  int fd_ = -1;
  bool absolute_ = false;
  std::vector<std::string> names_;
};

SaveTarget::Failure SystemFailure(const std::string& path, int error, const char* what = "write") {
  return {.message = std::string(what) + " " + path + ": " + std::strerror(error), .missing = error == ENOENT};
}

// Makes the folder `name` in `folder` with mode 0700 (the umask may have
// taken bits away); one made meanwhile by another run is no error. Gives
// the errno of a failure, 0 on success.
int MakeFolder(int folder, const std::string& name) {
  if (mkdirat(folder, name.c_str(), 0700) != 0) return errno == EEXIST ? 0 : errno;
  const int made = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (made < 0) return errno;
  const int error = fchmod(made, 0700) == 0 ? 0 : errno;
  close(made);
  return error;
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

std::expected<SaveTarget, SaveTarget::Failure> SaveTarget::Open(const std::string& path, MissingFolders missing) {
  Position at;
  const bool absolute = !path.empty() && path.front() == '/';
  if (!at.Start(absolute)) return std::unexpected(SystemFailure(absolute ? "/" : ".", errno));
  std::deque<std::string> rest;
  PushFront(rest, path);
  if (rest.empty()) return std::unexpected(SystemFailure(path, path.empty() ? ENOENT : EISDIR));
  int links = 0;
  int made = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    if (name == "..") {
      if (last) return std::unexpected(SystemFailure(at.Path() + "/..", EISDIR));
      if (!at.Enter(openat(at.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC), name)) {
        return std::unexpected(SystemFailure(at.Path() + "/..", errno));
      }
      continue;
    }
    const int child = openat(at.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      // A missing file is one the save creates.
      if (errno == ENOENT && last) return SaveTarget(at.Release(), at.Path(), name);
      // A missing folder is made, and then walked as any other; one that
      // keeps vanishing ends the walk.
      if (errno == ENOENT && missing == MissingFolders::kMake && ++made <= kMaxLinks) {
        if (const int error = MakeFolder(at.fd(), name); error != 0) {
          return std::unexpected(SystemFailure(at.PathOf(name), error, "mkdir"));
        }
        rest.push_front(name);
        continue;
      }
      return std::unexpected(SystemFailure(at.PathOf(name), errno));
    }
    struct stat info {};
    if (fstat(child, &info) != 0) {
      const int error = errno;
      close(child);
      return std::unexpected(SystemFailure(at.PathOf(name), error));
    }
    if (S_ISLNK(info.st_mode)) {
      // Read from the descriptor, the link whose owner was just checked is
      // the one followed, even if another takes its name meanwhile.
      if (info.st_uid != geteuid() && info.st_uid != 0) {
        close(child);
        return std::unexpected(
            Failure{.message = "write " + at.PathOf(name) + ": not following a link that belongs to another user"});
      }
      std::expected<std::string, int> text = std::unexpected(ELOOP);
      if (++links <= kMaxLinks) text = LinkText(child, info.st_size);
      close(child);
      if (!text) return std::unexpected(SystemFailure(at.PathOf(name), text.error()));
      if (text->empty()) return std::unexpected(SystemFailure(at.PathOf(name), ENOENT));
      if (text->front() == '/' && !at.Start(true)) return std::unexpected(SystemFailure("/", errno));
      const std::string::size_type before = rest.size();
      PushFront(rest, *text);
      // A link to "/" or "." at the end of the path names a folder.
      if (rest.size() == before && last) return std::unexpected(SystemFailure(at.PathOf(name), EISDIR));
      continue;
    }
    if (last) {
      close(child);
      return SaveTarget(at.Release(), at.Path(), name);
    }
    if (!S_ISDIR(info.st_mode)) {
      close(child);
      return std::unexpected(SystemFailure(at.PathOf(name), ENOTDIR));
    }
    at.Enter(child, name);
  }
  // Unreachable: the last name returns above.
  return std::unexpected(SystemFailure(path, ENOENT));
}

SaveTarget::SaveTarget(int folder, std::string folder_path, std::string name)
    : folder_(folder), folder_path_(std::move(folder_path)), name_(std::move(name)) {}

SaveTarget::SaveTarget(SaveTarget&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      folder_path_(std::move(other.folder_path_)),
      name_(std::move(other.name_)) {}

SaveTarget& SaveTarget::operator=(SaveTarget&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    folder_path_ = std::move(other.folder_path_);
    name_ = std::move(other.name_);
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
