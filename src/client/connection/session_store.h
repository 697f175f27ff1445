// Stored device-flow sessions: the tokens of one device authorisation, kept
// for an hour in the configuration folder so that later runs need not ask
// the user again (see SessionFile), and their JSON form.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/date_time.h"
#include "sdk/core/error.h"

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

// Whether `token` is one kv sends in a request's header: it holds no
// control character (C0 or DEL). A token answer or a stored session with
// one is refused: a CR, LF or NUL would fail every request it is sent with,
// and no real token holds any of them.
bool CanBeSent(std::string_view token);

}  // namespace kv::client
