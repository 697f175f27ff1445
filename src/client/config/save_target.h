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

#include <cerrno>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "sdk/core/error.h"

namespace kv::client {

class SaveTarget {
 public:
  // Why a walk stopped: the message ("<verb> <path>: <reason>") and the
  // errno of a failed system call (0 for a refused link).
  struct Failure {
    std::string message;
    int error = 0;

    // Whether it stopped because a folder on the path does not exist.
    bool missing() const { return error == ENOENT; }
  };

  // What a walk does with a folder on the way that does not exist.
  enum class MissingFolders {
    kFail,
    // Made, with mode 0700 whatever the umask: it will hold secrets. Run as
    // root in a folder of another user's, it is that user's (see
    // GivenOwner). Its mode and owner are set only through a descriptor of
    // the folder this run made, opened once right after making it, and only
    // while that descriptor shows an empty folder of this run's user, with
    // no more than the mode it was made with: whatever another program puts
    // at the name meanwhile (a link to another file, another folder) is
    // neither changed nor entered, and the walk fails. Where the mode or
    // owner cannot be given, the folder is removed again.
    kMake,
  };

  // Called, when given, with the open folder and the name of what a save
  // has just made there (a folder, a lock file, a named temporary), before
  // the save opens, examines or changes it: a test puts another file at the
  // name there.
  using MadeHook = std::function<void(int folder, const std::string& name)>;

  // Walks `path` one name at a time from the working folder (or "/"),
  // following each symbolic link on the way (40 at most) when it belongs to
  // this user or to root, and refusing it otherwise. The file itself may be
  // missing (a save creates it). A path that names a folder (it ends in
  // "/", see NamesFolder), or a link at its end whose text does, is refused.
  // Messages begin with `verb`: what the caller is about to do with the file
  // ("write", "read"). `made` is called for each folder the walk makes, and
  // is kept for what later steps make beside the file (see Made).
  static std::expected<SaveTarget, Failure> Open(const std::string& path,
                                                 MissingFolders missing = MissingFolders::kFail,
                                                 std::string_view verb = "write", MadeHook made = {});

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
  // Whether another user could have put the file where the walk found it:
  // a folder the walk went through (the folder that holds the file among
  // them) belongs to a user other than this one and root, or may be written
  // by others (its group or anyone) and is not sticky. A relative path is
  // judged as its absolute path: the folders above the working folder, up
  // to "/", count as folders the walk went through.
  bool others_could_place() const { return others_could_place_; }
  // Tells the hook given to Open, if any, that this run has just made
  // `name` in the folder.
  void Made(const std::string& name) const {
    if (made_) made_(folder_, name);
  }

 private:
  SaveTarget(int folder, std::string folder_path, std::string name, bool others_could_place, MadeHook made);

  int folder_ = -1;
  std::string folder_path_;
  std::string name_;
  bool others_could_place_ = false;
  MadeHook made_;
};

}  // namespace kv::client
