#include "src/client/config/follow_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kv::client {
namespace {

// A sticky folder that others may write (such as /tmp): the kernel follows
// a link in it only when the link belongs to the follower or to the folder's
// owner.
bool SharedFolderForbids(const std::string& folder, const struct stat& link) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;  // then nothing can be written there either
  const bool shared = (info.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  return shared && link.st_uid != geteuid() && link.st_uid != info.st_uid;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

sdk::Expected<std::string> FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    const std::string folder = FolderOf(path);
    if (SharedFolderForbids(folder, info)) {
      return sdk::Unexpected("write " + path + ": not following a link another user made in the shared folder " +
                             folder);
    }
    std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t size = readlink(path.c_str(), buffer.data(), buffer.size());
    if (size < 0) return sdk::Unexpected("readlink " + path + ": " + std::strerror(errno));
    if (static_cast<size_t>(size) >= buffer.size()) continue;  // the link changed meanwhile: read it again
    std::string target(buffer.data(), static_cast<size_t>(size));
    const std::string::size_type slash = path.rfind('/');
    if (!target.empty() && target.front() != '/' && slash != std::string::npos)
      target = path.substr(0, slash + 1) + target;
    path = std::move(target);
  }
  return sdk::Unexpected("write " + path + ": " + std::strerror(ELOOP));
}

}  // namespace kv::client
