#include "src/client/connection/session_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "src/client/config/atomic_file.h"
#include "src/client/config/file_identity.h"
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

// What a read of the session found at the target's name: the file it
// opened (`found`, once its descriptor told it), nothing when nothing was
// there, else (a file it could not open) what stands there now.
std::optional<FileIdentity> SeenByRead(const std::expected<std::string, RegularFileFailure>& read,
                                       const FileIdentity& found, const SaveTarget& target) {
  using Step = RegularFileFailure::Step;
  if (read || (read.error().step != Step::kOpen && read.error().step != Step::kStat)) return found;
  if (read.error().step == Step::kOpen && (read.error().error == ENOENT || read.error().error == ENOTDIR)) {
    return std::nullopt;
  }
  return IdentityAt(target.folder(), target.name());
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
  looked_ = true;
  seen_.reset();
  if (!walk_) {
    // No name for the session, no folder, or a file where one should be: no
    // session, nor can be.
    if (path_.empty() || walk_.error().missing() || walk_.error().error == ENOTDIR) return std::nullopt;
    return std::unexpected(SessionLoadFailure{.error = sdk::Error(walk_.error().message)});
  }
  const SaveTarget& target = *walk_;
  FileIdentity found;
  auto read = ReadRegularFileRawAt(target.folder(), target.name(), FileOwner::kUser, &found);
  seen_ = SeenByRead(read, found, target);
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
  return session;
}

void SessionFile::Look() {
  looked_ = true;
  seen_.reset();
  if (walk_) seen_ = IdentityAt(walk_->folder(), walk_->name());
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
  if (!StillSeen(target)) return std::nullopt;
  if (checked) checked();
  if (sdk::Status error = WriteFileAtomically(target, *text)) return error;
  // The file written is now the session this run holds: a later reset
  // compares against it. Still under the lock, nobody else changed it.
  seen_ = IdentityAt(target.folder(), target.name());
  if (!seen_) read_.reset();
  return std::nullopt;
}

bool SessionFile::StillSeen(const SaveTarget& target) const {
  return seen_ && IdentityAt(target.folder(), target.name()) == seen_;
}

std::expected<const SaveTarget*, SaveTarget::Failure> SessionFile::TargetToChange(bool make, std::string_view verb) {
  // A session without a name keeps the error that says why.
  if (!walk_ && !path_.empty()) {
    walk_ = SaveTarget::Open(path_, make ? SaveTarget::MissingFolders::kMake : SaveTarget::MissingFolders::kFail, verb);
  }
  if (!walk_) return std::unexpected(walk_.error());
  return &*walk_;
}

sdk::Status SessionFile::Save(const std::optional<StoredSession>& session) {
  if (!session) {
    // The file the login wrote: through the user's own links, never another
    // user's. No folder, no session.
    auto target = TargetToChange(false, "remove");
    if (!target) {
      if (target.error().missing()) return std::nullopt;
      return sdk::Error(target.error().message);
    }
    if (auto error = CheckKind(**target, "remove")) return error;
    auto lock = Lock(**target, "remove", *clock_, *logger_);
    if (!lock) return lock.error();
    // A run that looked removes only the session it saw (the one it read,
    // stored, or found as its authorisation began), and only while that is
    // still the file there: a session another run stored or renewed since
    // stays, and one that saw none removes none.
    const bool removes = !looked_ || StillSeen(**target);
    // A run killed while writing the session left its tokens in a temporary.
    RemoveLeftoverTemporaries(**target);
    if (!removes) return std::nullopt;
    if (unlinkat((*target)->folder(), (*target)->name().c_str(), 0) != 0 && errno != ENOENT) {
      return sdk::Error("remove " + (*target)->path() + ": " + std::strerror(errno));
    }
    seen_.reset();
    return std::nullopt;
  }
  auto text = EncodeStoredSession(*session);
  if (!text) return text.error();
  auto target = TargetToChange(true, "write");
  if (!target) return sdk::Error(target.error().message);
  if (auto error = CheckKind(**target, "write")) return error;
  auto lock = Lock(**target, "write", *clock_, *logger_);
  if (!lock) return lock.error();
  if (sdk::Status error = WriteFileAtomically(**target, *text)) return error;
  // The session stored is the one this run may later remove.
  looked_ = true;
  seen_ = IdentityAt((*target)->folder(), (*target)->name());
  return std::nullopt;
}

bool SessionFile::KeptAfterFailedTest(int status) { return status != 401 && status != 403; }

}  // namespace kv::client
