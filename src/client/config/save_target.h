// The file a save replaces, found by walking its path once and held by the
// open folder that holds it. The program writes its own files by rename, so
// it follows the path's symbolic links itself, and only links the user or
// root made: another user's link (in /tmp, in a folder anyone may write, or
// anywhere else) could point a save at a file of this user's and hand its
// contents to that user. Every later step of the save (the stat, the lock
// file, the read under the lock, the temporary, the rename, the clean-up)
// names the file relative to the open folder, so a link or a folder swapped
// meanwhile cannot send one step to another file than the others.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "sdk/core/error.h"

namespace kv::client {

class SaveTarget {
 public:
  // Why a walk stopped: the message ("write <path>: <reason>"), and whether
  // it stopped because a folder on the path does not exist.
  struct Failure {
    std::string message;
    bool missing = false;
  };

  // What a walk does with a folder on the way that does not exist.
  enum class MissingFolders {
    kFail,
    // Made, with mode 0700 whatever the umask: it will hold secrets.
    kMake,
  };

  // Walks `path` one name at a time from the working folder (or "/"),
  // following each symbolic link on the way (40 at most) when it belongs to
  // this user or to root, and refusing it otherwise. The file itself may be
  // missing (a save creates it).
  static std::expected<SaveTarget, Failure> Open(const std::string& path,
                                                 MissingFolders missing = MissingFolders::kFail);

  SaveTarget(SaveTarget&& other) noexcept;
  SaveTarget& operator=(SaveTarget&& other) noexcept;
  SaveTarget(const SaveTarget&) = delete;
  SaveTarget& operator=(const SaveTarget&) = delete;
  ~SaveTarget();

  // The descriptor (O_PATH) of the folder that holds the file; valid as long
  // as this target.
  int folder() const { return folder_; }
  // The file's name in that folder: no link, as the walk found it.
  const std::string& name() const { return name_; }
  // The file's path as walked (links resolved), for messages.
  std::string path() const { return PathOf(name_); }
  // The folder's path as walked, for messages.
  const std::string& folder_path() const { return folder_path_; }
  // The path of another name in the same folder, for messages.
  std::string PathOf(std::string_view name) const;

 private:
  SaveTarget(int folder, std::string folder_path, std::string name);

  int folder_ = -1;
  std::string folder_path_;
  std::string name_;
};

}  // namespace kv::client
