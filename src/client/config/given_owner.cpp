/*
 * Chooses an owner for root's output: the existing file's first, then the folder's.
 */
#include "src/client/config/given_owner.h"

#include <unistd.h>

namespace kv::client {

std::optional<Owner> GivenOwner(int folder, const struct stat* existing) {
  if (geteuid() != 0) return std::nullopt;
  // A root-owned file in uid 1000's folder falls through and yields 1000.
  if (existing != nullptr && existing->st_uid != 0) return Owner{existing->st_uid, existing->st_gid};
  struct stat info {};
  if (fstat(folder, &info) != 0 || info.st_uid == 0) return std::nullopt;
  return Owner{info.st_uid, info.st_gid};
}

}  // namespace kv::client
