#include "src/client/connection/session_store.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "sdk/core/json_reader.h"
#include "sdk/core/json_writer.h"
#include "src/client/config/atomic_file.h"
#include "src/client/connection/session_file.h"

namespace kv::client {
namespace {

using std::chrono::system_clock;

bool KeyIs(std::string_view key, std::string_view name) {
  return key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0;
}

// Seconds since the epoch and the nanoseconds of that second.
std::pair<std::int64_t, std::int32_t> Split(system_clock::time_point at) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  std::int64_t seconds = nanos / 1'000'000'000;
  std::int64_t rest = nanos % 1'000'000'000;
  if (rest < 0) {
    rest += 1'000'000'000;
    --seconds;
  }
  return {seconds, static_cast<std::int32_t>(rest)};
}

}  // namespace

sdk::DateTime LocalDateTime(system_clock::time_point at) {
  const auto [seconds, nanos] = Split(at);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  std::int32_t offset = 0;
  if (localtime_r(&t, &local) != nullptr) {
    // RFC 3339 has no seconds in an offset; dropping them keeps the instant
    // and changes only how it is written.
    offset = static_cast<std::int32_t>(local.tm_gmtoff / 60 * 60);
  }
  return sdk::DateTime{.unix_seconds = seconds, .nanos = nanos, .offset_seconds = offset};
}

bool IsExpired(const StoredSession& session, system_clock::time_point now) {
  const auto [seconds, nanos] = Split(now);
  if (session.expires.unix_seconds != seconds) return session.expires.unix_seconds < seconds;
  return session.expires.nanos < nanos;
}

sdk::Expected<std::string> EncodeStoredSession(const StoredSession& session) {
  sdk::JsonWriter w;
  w.BeginObject();
  w.Key("expires");
  w.DateTime(session.expires);
  if (!session.access_token.empty()) {
    w.Key("access_token");
    w.String(session.access_token);
  }
  if (!session.refresh_token.empty()) {
    w.Key("refresh_token");
    w.String(session.refresh_token);
  }
  w.EndObject();
  if (!w.Ok()) return sdk::Unexpected(*w.Error());
  return w.Take();
}

std::optional<StoredSession> DecodeStoredSession(std::string_view text) {
  StoredSession session;
  sdk::JsonReader r(text);
  if (!r.BeginObject()) return std::nullopt;
  std::string key;
  bool ok = true;
  while (ok && r.NextMember(key)) {
    if (KeyIs(key, "expires")) {
      std::string value;
      auto parsed = r.ReadString(value) ? sdk::DateTime::Parse(value) : sdk::Unexpected("not a string");
      ok = parsed.has_value();
      if (ok) session.expires = *parsed;
    } else if (KeyIs(key, "access_token")) {
      ok = r.ReadString(session.access_token);
    } else if (KeyIs(key, "refresh_token")) {
      ok = r.ReadString(session.refresh_token);
    } else {
      r.SkipValue();
    }
  }
  if (!ok || r.Finish()) return std::nullopt;
  return session;
}

std::expected<std::optional<LoadedSession>, SessionLoadFailure> GetSessionForDeviceFlow(
    const std::string& config_dir, const DeviceFlowAliasConfiguration& settings, system_clock::time_point now) {
  auto path = SessionFilePath(config_dir, settings);
  if (!path) return std::nullopt;
  // Read the way it is saved: the path walked once, following only the
  // user's and root's links, and the file read in the folder the walk
  // opened. A link of another user's could lead the read to a session of
  // this user's and have its tokens sent to that user's server.
  auto target = SaveTarget::Open(*path, SaveTarget::MissingFolders::kFail, "read");
  if (!target) {
    // No folder, or a file where one should be: no session, nor can be.
    if (target.error().missing() || target.error().error == ENOTDIR) return std::nullopt;
    return std::unexpected(SessionLoadFailure{.error = sdk::Error(std::move(target.error().message))});
  }
  FileIdentity file;
  auto read = ReadRegularFileRawAt(target->folder(), target->name(), FileOwner::kUser, &file);
  const bool refused = !read && read.error().step == RegularFileFailure::Step::kOtherOwner;
  auto text = ReadResult(std::move(read), target->path());
  if (!text) return std::unexpected(SessionLoadFailure{.error = std::move(text.error()), .refused = refused});
  if (!*text) return std::nullopt;
  auto session = DecodeStoredSession(**text);
  if (!session || IsExpired(*session, now)) return std::nullopt;
  LoadedSession loaded{.session = std::move(*session), .target = std::move(*target), .file = file};
  // The times of the file read; when another file took its name since it
  // was opened, none match it and the write-back leaves it be.
  struct stat info {};
  if (fstatat(loaded.target.folder(), loaded.target.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      FileIdentity{info.st_dev, info.st_ino} == file) {
    loaded.modified = info.st_mtim;
    loaded.changed = info.st_ctim;
  } else {
    loaded.file = {};
  }
  return loaded;
}

sdk::Status WriteBackSession(const LoadedSession& loaded) {
  const SaveTarget& target = loaded.target;
  struct stat info {};
  const auto same_time = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  // Another run may have renewed the session meanwhile (a new file under
  // the name), or the file may have been written again: the older tokens
  // read here must not replace what is there now.
  if (fstatat(target.folder(), target.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      FileIdentity{info.st_dev, info.st_ino} != loaded.file || !same_time(info.st_mtim, loaded.modified) ||
      !same_time(info.st_ctim, loaded.changed)) {
    return std::nullopt;
  }
  auto text = EncodeStoredSession(loaded.session);
  if (!text) return text.error();
  return WriteFileAtomically(target, *text);
}

sdk::Status SaveSessionForDeviceFlow(const std::optional<StoredSession>& session, const std::string& config_dir,
                                     const DeviceFlowAliasConfiguration& settings) {
  if (!session) return RemoveStoredSession(config_dir, settings);
  auto text = EncodeStoredSession(*session);
  if (!text) return text.error();
  auto path = SessionFilePath(config_dir, settings);
  if (!path) return path.error();
  auto target = SaveTarget::Open(*path, SaveTarget::MissingFolders::kMake);
  if (!target) return sdk::Error(std::move(target.error().message));
  if (auto error = CheckSessionFileKind(*target, "write")) return error;
  return WriteFileAtomically(*target, *text);
}

}  // namespace kv::client
