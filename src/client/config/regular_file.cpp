#include "src/client/config/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::client {
namespace {

using Step = RegularFileFailure::Step;

// Closes the descriptor on every path out of a read.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

// The whole content of the file `file` opened for reading, when it is a
// regular file `owner` allows, of kMaxOwnFileSize at most; `found`, when
// given, is set to the file as it was opened.
std::expected<std::string, RegularFileFailure> ReadOpened(const FileDescriptor& file, FileOwner owner,
                                                          FileIdentity* found) {
  if (file.fd < 0) return std::unexpected(RegularFileFailure{.step = Step::kOpen, .error = errno});
  struct stat info {};
  if (fstat(file.fd, &info) != 0) return std::unexpected(RegularFileFailure{.step = Step::kStat, .error = errno});
  if (found != nullptr) *found = FileIdentity::Of(info);
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(RegularFileFailure{.step = Step::kNotRegular, .folder = S_ISDIR(info.st_mode)});
  }
  if (owner == FileOwner::kUser && geteuid() != 0 && info.st_uid != geteuid()) {
    return std::unexpected(RegularFileFailure{.step = Step::kOtherOwner});
  }
  // The size is only a hint: a file of /proc says 0 and may read for ever,
  // and a file may grow while it is read. The bound is kept on what is read.
  const RegularFileFailure too_large{.step = Step::kTooLarge};
  if (info.st_size > static_cast<off_t>(kMaxOwnFileSize)) return std::unexpected(too_large);
  std::string text;
  if (info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(RegularFileFailure{.step = Step::kRead, .error = errno});
    if (got == 0) break;
    if (static_cast<size_t>(got) > kMaxOwnFileSize - text.size()) return std::unexpected(too_large);
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// Opening a pipe without a writer would wait for one: O_NONBLOCK returns at
// once, and the type check refuses it before any read.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Opens `path` for reading; a path that names a folder fails with EISDIR.
int OpenPath(const std::string& path) {
  if (NamesFolder(path)) {
    errno = EISDIR;
    return -1;
  }
  return open(path.c_str(), kReadFlags);
}

}  // namespace

bool NamesFolder(std::string_view path) {
  if (path.empty()) return false;
  const std::string_view last = path.substr(path.rfind('/') + 1);
  return last.empty() || last == "." || last == "..";
}

std::expected<std::string, RegularFileFailure> ReadRegularFileRaw(const std::string& path) {
  return ReadOpened(FileDescriptor{OpenPath(path)}, FileOwner::kAnyone, nullptr);
}

std::expected<std::string, RegularFileFailure> ReadRegularFileRawAt(int folder, const std::string& name,
                                                                    FileOwner owner, FileIdentity* found) {
  return ReadOpened(FileDescriptor{openat(folder, name.c_str(), kReadFlags | O_NOFOLLOW)}, owner, found);
}

sdk::Expected<std::optional<std::string>> ReadResult(std::expected<std::string, RegularFileFailure> text,
                                                     const std::string& path) {
  if (text) return std::move(*text);
  const RegularFileFailure& failure = text.error();
  // Nothing there, or a path through something that is no folder.
  if (failure.step == Step::kOpen && (failure.error == ENOENT || failure.error == ENOTDIR)) return std::nullopt;
  const std::string reason = failure.step == Step::kOtherOwner   ? "the file belongs to another user"
                             : failure.step == Step::kTooLarge   ? "the file is too large"
                             : failure.step != Step::kNotRegular ? std::strerror(failure.error)
                             : failure.folder                    ? "is a folder"
                                                                 : "not a regular file";
  return sdk::Unexpected("read " + path + ": " + reason);
}

sdk::Expected<std::optional<std::string>> ReadRegularFile(const std::string& path, FileIdentity* found) {
  return ReadResult(ReadOpened(FileDescriptor{OpenPath(path)}, FileOwner::kAnyone, found), path);
}

sdk::Expected<std::optional<std::string>> ReadRegularFileAt(int folder, const std::string& name,
                                                            const std::string& path, FileIdentity* found) {
  return ReadResult(ReadRegularFileRawAt(folder, name, FileOwner::kAnyone, found), path);
}

}  // namespace kv::client
