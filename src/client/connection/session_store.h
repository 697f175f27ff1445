// Stored device-flow sessions: the tokens of one device authorisation, kept
// for an hour in the configuration folder so that later runs need not ask
// the user again. One file per combination of the four device-flow settings
// (see SessionFilePath).
#pragma once

#include <time.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/date_time.h"
#include "sdk/core/error.h"
#include "src/client/config/alias_configuration.h"
#include "src/client/config/regular_file.h"
#include "src/client/config/save_target.h"

namespace kv::client {

struct StoredSession {
  // Written with the local offset; the zero time (always expired) when the
  // file has none.
  sdk::DateTime expires = {};
  std::string access_token = {};
  std::string refresh_token = {};

  bool operator==(const StoredSession&) const = default;
};

// `at` as a date-time with the local clock's offset (whole minutes).
sdk::DateTime LocalDateTime(std::chrono::system_clock::time_point at);

// Whether the session's expiry lies before `now` (an expiry equal to now is
// still valid).
bool IsExpired(const StoredSession& session, std::chrono::system_clock::time_point now);

// Compact JSON: "expires", then "access_token" and "refresh_token" when they
// are not empty.
sdk::Expected<std::string> EncodeStoredSession(const StoredSession& session);

// Reads the JSON form; unknown keys are skipped, keys are also matched
// without regard to case. None when the text is not a JSON object or a known
// key holds a value of the wrong kind.
std::optional<StoredSession> DecodeStoredSession(std::string_view text);

// Why a stored session could not be read.
struct SessionLoadFailure {
  sdk::Error error;
  // The file belongs to another user (and this one is not root): it is not
  // read, and a run must not go on as if there were no session, since that
  // user may have put it there to have this one work in their account, or
  // to have this one's next session written where they choose.
  bool refused = false;

  const std::string& Text() const { return error.Text(); }
};

// A stored session as it was read, and where from: the folder the read's
// walk opened and the state of the file it read there.
struct LoadedSession {
  StoredSession session;
  SaveTarget target;
  FileIdentity file;
  // When the file was last written and last changed, as the read saw them.
  timespec modified{};
  timespec changed{};
};

// The stored session of the settings when its file can be decoded and it has
// not expired at `now`; none otherwise. Its path is walked as a save walks
// it (see SaveTarget::Open). Something at the path that is not a regular
// file, a file of another user's, a link of another user's on the way, or a
// file that cannot be read, is an error.
std::expected<std::optional<LoadedSession>, SessionLoadFailure> GetSessionForDeviceFlow(
    const std::string& config_dir, const DeviceFlowAliasConfiguration& settings,
    std::chrono::system_clock::time_point now);

// Writes the session read back to the file it was read from (in the folder
// the read's walk opened, not through a new walk, so a link re-pointed
// since leads it nowhere else), replaced atomically and 0600. When that file
// changed since it was read (another file under its name, as after another
// run renewed or cleared the session, or the same file written again), it
// is left as it is and nothing is written.
sdk::Status WriteBackSession(const LoadedSession& loaded);

// Writes the session (folder "sessions" created 0700, file 0600, replaced
// atomically), or deletes the file when given none (a missing file is no
// error). Only a regular file, or nothing, is replaced or deleted: anything
// else at the name is left as it is, and is an error (see
// CheckSessionFileKind).
sdk::Status SaveSessionForDeviceFlow(const std::optional<StoredSession>& session, const std::string& config_dir,
                                     const DeviceFlowAliasConfiguration& settings);

}  // namespace kv::client
