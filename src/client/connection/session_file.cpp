#include "src/client/connection/session_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "src/client/config/atomic_file.h"
#include "src/client/config/file_lock.h"
#include "src/client/config/regular_file.h"

namespace kv::client {
namespace {

// Whether a session may be written over, or deleted at, the target: only a
// regular file, or nothing, may be. Anything else at the name (a pipe, a
// socket, a device, a folder, here or where the user's link led the walk) is
// no session, and is left as it is.
sdk::Status CheckKind(const SaveTarget& target, std::string_view verb) {
  struct stat info {};
  if (fstatat(target.folder(), target.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return sdk::Error("stat " + target.path() + ": " + std::strerror(errno));
  }
  if (S_ISREG(info.st_mode)) return std::nullopt;
  return sdk::Error(std::string(verb) + " " + target.path() + ": " +
                    (S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file"));
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the file at the target's name is still the file `read` describes:
// the same file, neither written nor changed since (its size and both its
// times as they were), so that one written again in place counts as changed.
bool Unchanged(const SaveTarget& target, const struct stat& read) {
  struct stat now {};
  return fstatat(target.folder(), target.name().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
         now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size &&
         SameTime(now.st_mtim, read.st_mtim) && SameTime(now.st_ctim, read.st_ctim);
}

// Takes the lock of the file `target` for a change; a lock file that may not
// be used leaves the change unguarded, and `logger` tells of it.
sdk::Expected<FileLock> Lock(const SaveTarget& target, std::string_view verb, Clock& clock, Logger& logger) {
  return FileLock::TakeForChange(target, clock, logger, "Changing the session without the lock of its file",
                                 std::string(verb) + " " + target.path());
}

}  // namespace

sdk::Expected<std::string> SessionFilePath(const std::string& config_dir,
                                           const DeviceFlowAliasConfiguration& settings) {
  auto name = settings.Hash();
  if (!name) return name;
  return config_dir + "/sessions/" + *name;
}

SessionFile::SessionFile(std::string path, std::expected<SaveTarget, SaveTarget::Failure> walk,
                         std::shared_ptr<Clock> clock, Logger& logger)
    : path_(std::move(path)), walk_(std::move(walk)), clock_(std::move(clock)), logger_(&logger) {}

SessionFile SessionFile::Open(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings,
                              std::shared_ptr<Clock> clock, Logger& logger) {
  auto path = SessionFilePath(config_dir, settings);
  if (!path) {
    return SessionFile({}, std::unexpected(SaveTarget::Failure{.message = path.error().Text()}), std::move(clock),
                       logger);
  }
  // Read the way it is saved: the path walked once, following only the
  // user's and root's links. A link of another user's could lead the read
  // to a session of this user's and have its tokens sent to that user's
  // server.
  auto walk = SaveTarget::Open(*path, SaveTarget::MissingFolders::kFail, "read");
  return SessionFile(std::move(*path), std::move(walk), std::move(clock), logger);
}

std::expected<std::optional<StoredSession>, SessionLoadFailure> SessionFile::Read(
    std::chrono::system_clock::time_point now) {
  read_.reset();
  if (!walk_) {
    // No name for the session, no folder, or a file where one should be: no
    // session, nor can be.
    if (path_.empty() || walk_.error().missing() || walk_.error().error == ENOTDIR) return std::nullopt;
    return std::unexpected(SessionLoadFailure{.error = sdk::Error(walk_.error().message)});
  }
  const SaveTarget& target = *walk_;
  struct stat seen {};
  auto read = ReadRegularFileRawAt(target.folder(), target.name(), FileOwner::kUser, nullptr, &seen);
  const bool refused = !read && read.error().step == RegularFileFailure::Step::kOtherOwner;
  auto text = ReadResult(std::move(read), target.path());
  if (!text) return std::unexpected(SessionLoadFailure{.error = std::move(text.error()), .refused = refused});
  if (!*text) return std::nullopt;
  auto session = DecodeStoredSession(**text);
  // A token that cannot be sent would fail every request of the hour: such
  // a session is none, and a new authorisation replaces it.
  if (!session || IsExpired(*session, now) || !CanBeSent(session->access_token) || !CanBeSent(session->refresh_token)) {
    return std::nullopt;
  }
  read_ = *session;
  read_state_ = seen;
  return session;
}

sdk::Status SessionFile::WriteBack(const std::function<void()>& checked) {
  if (!read_ || !walk_) return std::nullopt;
  const SaveTarget& target = *walk_;
  auto text = EncodeStoredSession(*read_);
  if (!text) return text.error();
  auto lock = Lock(target, "write", *clock_, *logger_);
  if (!lock) return lock.error();
  // Another run may have renewed the session meanwhile (a new file under
  // the name), cleared it, or written the file again: the older tokens read
  // here must not replace what is there now, nor bring back what is gone.
  // The lock keeps every other run's change out until the replacement is
  // done.
  if (!Unchanged(target, read_state_)) return std::nullopt;
  if (checked) checked();
  if (sdk::Status error = WriteFileAtomically(target, *text)) return error;
  // The file written is now the session this run holds: a later reset
  // compares against it. Still under the lock, nobody else changed it.
  if (fstatat(target.folder(), target.name().c_str(), &read_state_, AT_SYMLINK_NOFOLLOW) != 0) read_.reset();
  return std::nullopt;
}

std::expected<const SaveTarget*, SaveTarget::Failure> SessionFile::TargetToChange(bool make) {
  // A session without a name keeps the error that says why.
  if (!walk_ && !path_.empty()) {
    walk_ = SaveTarget::Open(path_, make ? SaveTarget::MissingFolders::kMake : SaveTarget::MissingFolders::kFail);
  }
  if (!walk_) return std::unexpected(walk_.error());
  return &*walk_;
}

sdk::Status SessionFile::Save(const std::optional<StoredSession>& session) {
  if (!session) {
    // The file the login wrote: through the user's own links, never another
    // user's. No folder, no session.
    auto target = TargetToChange(false);
    if (!target) {
      if (target.error().missing()) return std::nullopt;
      return sdk::Error(target.error().message);
    }
    if (auto error = CheckKind(**target, "remove")) return error;
    auto lock = Lock(**target, "remove", *clock_, *logger_);
    if (!lock) return lock.error();
    // The session this run read and found refused is removed only while it
    // is still the file there: another run's renewal meanwhile stays.
    if (read_ && !Unchanged(**target, read_state_)) return std::nullopt;
    // A run killed while writing the session left its tokens in a temporary.
    RemoveLeftoverTemporaries(**target);
    if (unlinkat((*target)->folder(), (*target)->name().c_str(), 0) != 0 && errno != ENOENT) {
      return sdk::Error("remove " + (*target)->path() + ": " + std::strerror(errno));
    }
    return std::nullopt;
  }
  auto text = EncodeStoredSession(*session);
  if (!text) return text.error();
  auto target = TargetToChange(true);
  if (!target) return sdk::Error(target.error().message);
  if (auto error = CheckKind(**target, "write")) return error;
  auto lock = Lock(**target, "write", *clock_, *logger_);
  if (!lock) return lock.error();
  return WriteFileAtomically(**target, *text);
}

bool SessionFile::KeptAfterFailedTest(int status) { return status != 401 && status != 403; }

}  // namespace kv::client
