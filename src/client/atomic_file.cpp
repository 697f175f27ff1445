/*
 * Replaces a file's contents in one step, and separately creates the folders of a path. A write
 * resolves symbolic links first, so a link stays a link and the file behind it is replaced, then
 * fills a temporary file beside that target, syncs it and renames it over the target. Until the
 * rename the old contents stay under their name. Writing creates no folders, so a missing one must
 * be made with MakeFolders beforehand.
 */
#include "src/client/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kv::client {
namespace {

sdk::Error SystemError(std::string_view what, const std::string& path, int error) {
  return sdk::Error(std::string(what) + " " + path + ": " + std::strerror(error));
}

// Follows `path` while it is a symbolic link: the file a write must replace.
sdk::Expected<std::string> FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    // A path lstat can't examine is returned as it is, so a file that does not exist yet can still
    // be created.
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    // One byte more than the reported length, so a result that fills the buffer shows it may be
    // cut short.
    std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t size = readlink(path.c_str(), buffer.data(), buffer.size());
    if (size < 0) return sdk::Unexpected(SystemError("readlink", path, errno));
    if (static_cast<size_t>(size) >= buffer.size()) continue;  // the link changed meanwhile: read it again
    std::string target(buffer.data(), static_cast<size_t>(size));
    const std::string::size_type slash = path.rfind('/');
    // A relative target counts from the link's own folder: /a/b pointing to c gives /a/c.
    if (!target.empty() && target.front() != '/' && slash != std::string::npos)
      target = path.substr(0, slash + 1) + target;
    path = std::move(target);
  }
  return sdk::Unexpected(SystemError("write", path, ELOOP));
}

sdk::Status WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return std::nullopt;
}

}  // namespace

sdk::Status MakeFolders(const std::string& folder) {
  std::string::size_type end = 0;
  while (end != std::string::npos) {
    // Searching from end + 1 steps past a leading slash: "/a/b" gives the prefixes "/a", then
    // "/a/b".
    end = folder.find('/', end + 1);
    const std::string prefix = folder.substr(0, end);
    if (prefix.empty() || prefix.back() == '/') continue;
    if (mkdir(prefix.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the folder holds secrets, so it
      // gets exactly owner-only access.
      if (chmod(prefix.c_str(), 0700) != 0) return SystemError("chmod", prefix, errno);
      continue;
    }
    const int error = errno;
    struct stat info {};
    // stat follows links, so a link to a folder will do; a folder already there keeps its mode.
    if (error == EEXIST && stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return SystemError("mkdir", prefix, error == EEXIST ? ENOTDIR : error);
  }
  return std::nullopt;
}

sdk::Status WriteFileAtomically(const std::string& path, std::string_view data) {
  auto target = FollowLinks(path);
  if (!target) return target.error();
  const std::string::size_type slash = target->rfind('/');
  // The temporary shares the target's folder because rename can't cross file systems. For "/f" the
  // folder is "/", not an empty text.
  const std::string folder = slash == std::string::npos ? "." : target->substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? *target : target->substr(slash + 1);

  std::string temp = folder + "/." + name + ".tmp-XXXXXX";
  const int fd = mkstemp(temp.data());  // created exclusively, mode 0600
  if (fd < 0) return SystemError("create temporary file in", folder, errno);
  sdk::Status status;
  if (fchmod(fd, 0600) != 0) status = SystemError("chmod", temp, errno);
  if (!status) status = WriteAll(fd, data, temp);
  // Synced before the rename, else a crash could leave the target's name on incomplete data.
  if (!status && fsync(fd) != 0) status = SystemError("sync", temp, errno);
  // Closed even after a failure, but the first error is the one reported.
  if (close(fd) != 0 && !status) status = SystemError("close", temp, errno);
  if (!status && rename(temp.c_str(), target->c_str()) != 0) status = SystemError("rename", *target, errno);
  if (status) {
    unlink(temp.c_str());
    return status;
  }
  // Make the rename itself durable; a folder that cannot be synced is no
  // reason to report a write that took place.
  if (int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return std::nullopt;
}

}  // namespace kv::client
