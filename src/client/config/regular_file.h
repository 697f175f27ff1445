// Reading the program's own files (configuration, sessions, trusted roots,
// callback scripts): one policy for all of them. Only a regular file is read,
// and read whole up to kMaxOwnFileSize: a pipe, a device or a folder at the
// path is refused, and so is a file past the bound (also one whose size
// says 0, as files of /proc do), so it can neither hang the run nor feed it
// without end.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "src/client/config/file_identity.h"

namespace kv::client {

// The most the program reads of one of its own files: far above any real
// configuration, session, certificate bundle or callback script.
inline constexpr std::size_t kMaxOwnFileSize = std::size_t{8} << 20;

// Where reading a path as a regular file stopped: a failed system call (with
// its errno), or something other than a regular file at the path.
struct RegularFileFailure {
  enum class Step { kOpen, kStat, kNotRegular, kOtherOwner, kRead, kTooLarge };
  Step step;
  int error = 0;        // errno of kOpen, kStat and kRead
  bool folder = false;  // kNotRegular: the path is a folder
};

// Whose files may be read.
enum class FileOwner {
  kAnyone,
  // Only the user's own (root reads anyone's): a file another user could
  // have put there to make this user work with it is refused, not read.
  kUser,
};

// The whole content of the regular file at `path` (a symbolic link is
// followed); no value when nothing is there (nor can be: a path through a
// file). A path that names a folder (see NamesFolder) is refused as one.
// Anything else at the path, one past kMaxOwnFileSize ("the file is too
// large"), or a failure to read, is an error "read <path>: <reason>". Given
// `found`, it is set to the file that was opened.
sdk::Expected<std::optional<std::string>> ReadRegularFile(const std::string& path, FileIdentity* found = nullptr);

// The whole content of the regular file at `path` (a symbolic link is
// followed), or where reading it stopped; each caller words that its own
// way, or as ReadRegularFile does with ReadResult.
std::expected<std::string, RegularFileFailure> ReadRegularFileRaw(const std::string& path);

// ReadRegularFileRaw of the file `name` in the open folder `folder`, which
// is not followed when it is a link, when `owner` allows it (else "the file
// belongs to another user"). Given `found`, it is set to the file opened,
// as its own descriptor gave it before the read, once it could be told
// (whatever the read's outcome after that).
std::expected<std::string, RegularFileFailure> ReadRegularFileRawAt(int folder, const std::string& name,
                                                                    FileOwner owner = FileOwner::kAnyone,
                                                                    FileIdentity* found = nullptr);

// Whether `path` can only name a folder, whatever is there: its last name
// is empty (it ends in "/"), "." or "..". Such a path is never read or
// saved as a file: the kernel would read "file/" as no file, and a walk
// that drops empty names would save it as "file".
bool NamesFolder(std::string_view path);

// What ReadRegularFile gives for `read`, the outcome of reading `path`.
sdk::Expected<std::optional<std::string>> ReadResult(std::expected<std::string, RegularFileFailure> read,
                                                     const std::string& path);

// ReadRegularFile of the file `name` in the open folder `folder`, which is
// not followed when it is a link; `path` names it in messages.
sdk::Expected<std::optional<std::string>> ReadRegularFileAt(int folder, const std::string& name,
                                                            const std::string& path, FileIdentity* found = nullptr);

}  // namespace kv::client
