#include "sdk/core/temp_file.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sdk/core/tls_library.h"

namespace sdk {
namespace {

// Random parts to try before giving up on finding an unused name.
constexpr int kCreateAttempts = 100;

std::string ErrnoText(int err) { return std::generic_category().message(err); }

// `folder`, else $TMPDIR, else /tmp, without trailing slashes.
std::string TempDir(std::string_view folder) {
  std::string dir(folder);
  if (dir.empty()) {
    const char* env = std::getenv("TMPDIR");
    dir = env != nullptr && *env != '\0' ? env : "/tmp";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// 16 lower-case hexadecimal digits from the system's random source.
Expected<std::string> RandomPart() {
  // The random bytes are the TLS library's, which starts through the sdk.
  if (Status unusable = StartTlsLibrary()) {
    if (unusable->IsOutOfMemory()) return Unexpected(std::move(*unusable));
    return Unexpected("create temporary file: " + unusable->Text());
  }
  std::array<unsigned char, 8> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return Unexpected("create temporary file: no random bytes for its name");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : random) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

}  // namespace

Expected<File> File::CreateTemp(std::string_view prefix, std::string_view folder) {
  // The prefix names a file inside the temporary folder, never another
  // folder (and a NUL would cut the path short).
  if (prefix.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return Unexpected("create temporary file: prefix holds a path separator or NUL");
  }
  if (folder.find('\0') != std::string_view::npos) return Unexpected("create temporary file: folder holds a NUL");
  const std::string dir = TempDir(folder);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    auto random = RandomPart();
    if (!random) return Unexpected(random.error());
    std::string path = dir + "/" + std::string(prefix) + *random;
    // O_EXCL: fail rather than open a file (or follow a link) already there.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int err = errno;
      if (err == EEXIST || err == EINTR) continue;
      return Unexpected("open " + path + ": " + ErrnoText(err));
    }
    File file(fd, std::move(path));
    // The umask may have taken the owner's bits; the file is always 0600.
    if (::fchmod(fd, 0600) != 0) {
      const int err = errno;
      ::unlink(file.name_.c_str());
      return Unexpected(file.ErrnoError("chmod", err));
    }
    return file;
  }
  return Unexpected("create temporary file in " + dir + ": no unused name found");
}

Expected<File> File::Open(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Unexpected("open: path holds a NUL byte");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Unexpected("open " + path + ": " + ErrnoText(errno));
  return File(fd, path);
}

File::File(File&& other) noexcept : fd_(other.fd_.exchange(-1)), name_(std::move(other.name_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (int old = fd_.exchange(other.fd_.exchange(-1)); old >= 0) ::close(old);
    name_ = std::move(other.name_);
  }
  return *this;
}

File::~File() {
  if (int fd = fd_.load(); fd >= 0) ::close(fd);
}

Error File::ErrnoError(std::string_view op, int err) const {
  return Error(std::string(op) + " " + name_ + ": " + ErrnoText(err));
}

Status File::CheckOpen(std::string_view op) const {
  if (fd_.load() < 0) return Error(std::string(op) + " " + name_ + ": file already closed");
  return std::nullopt;
}

Status File::WriteAll(std::string_view data) {
  if (auto error = CheckOpen("write")) return error;
  while (!data.empty()) {
    const ssize_t n = ::write(fd_.load(), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoError("write", errno);
    if (n == 0) return ErrnoError("write", EIO);  // no progress: never loop forever
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

Status File::Rewind() {
  if (auto error = CheckOpen("seek")) return error;
  if (::lseek(fd_.load(), 0, SEEK_SET) < 0) return ErrnoError("seek", errno);
  return std::nullopt;
}

Expected<std::string> File::ReadRest(int fd, const File& self) {
  std::string out;
  std::array<char, 16 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Unexpected(self.ErrnoError("read", errno));
    if (n == 0) return out;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

Expected<std::string> File::ReadAll() {
  if (auto error = CheckOpen("read")) return Unexpected(*error);
  return ReadRest(fd_.load(), *this);
}

Expected<std::string> File::TakeAll() {
  const int fd = fd_.exchange(-1);
  if (fd < 0) return Unexpected(Error("read " + name_ + ": file already closed"));
  auto bytes = ReadRest(fd, *this);
  ::close(fd);
  return bytes;
}

Expected<std::int64_t> File::Offset() const {
  if (auto error = CheckOpen("seek")) return Unexpected(*error);
  const off_t offset = ::lseek(fd_.load(), 0, SEEK_CUR);
  if (offset < 0) return Unexpected(ErrnoError("seek", errno));
  return static_cast<std::int64_t>(offset);
}

Status File::Close() {
  if (auto error = CheckOpen("close")) return error;
  // The descriptor is gone after close() even when it reports an error, so
  // it is never closed twice.
  const int fd = fd_.exchange(-1);
  if (fd < 0) return Error("close " + name_ + ": file already closed");
  if (::close(fd) != 0) return ErrnoError("close", errno);
  return std::nullopt;
}

}  // namespace sdk
