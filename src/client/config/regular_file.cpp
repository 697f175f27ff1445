#include "src/client/config/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::client {
namespace {

sdk::Error ReadError(const std::string& path, const std::string& reason) {
  return sdk::Error("read " + path + ": " + reason);
}

}  // namespace

sdk::Expected<std::optional<std::string>> ReadRegularFile(const std::string& path) {
  // Opening a pipe without a writer would wait for one: O_NONBLOCK returns at
  // once, and the type check below refuses it before any read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Nothing there, or a path through something that is no folder.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return sdk::Unexpected(ReadError(path, std::strerror(errno)));
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return sdk::Unexpected(ReadError(path, std::strerror(error)));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return sdk::Unexpected(ReadError(path, S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file"));
  }
  std::string text;
  if (info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      return sdk::Unexpected(ReadError(path, std::strerror(error)));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

}  // namespace kv::client
