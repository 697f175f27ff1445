/*
 * Turns a device-flow session into JSON text and back, and judges whether a decoded one is still
 * usable. Encoding leaves out empty tokens and decoding leaves absent ones empty, so both
 * directions agree. Decoding checks only form; expiry and the characters of the tokens are
 * separate checks that the caller makes afterwards.
 */
#include "src/client/connection/session_store.h"

#include <strings.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "sdk/core/json_reader.h"
#include "sdk/core/json_writer.h"

namespace kv::client {
namespace {

using std::chrono::system_clock;

// The size test comes first: it rules out mere prefixes and keeps strncasecmp inside both views,
// which need not end in NUL.
bool KeyIs(std::string_view key, std::string_view name) {
  return key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0;
}

// Seconds since the epoch and the nanoseconds of that second.
std::pair<std::int64_t, std::int32_t> Split(system_clock::time_point at) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  std::int64_t seconds = nanos / 1'000'000'000;
  std::int64_t rest = nanos % 1'000'000'000;
  // Division truncates towards zero, so a time before the epoch leaves a negative rest. At -0.25
  // s, seconds 0 and rest -250000000 become -1 and 750000000.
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
  // The nanoseconds decide only within the same second; the offset plays no part, as unix_seconds
  // already fixes the instant.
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
  // The loop also ends when NextMember gives false, so Finish must report no error before the
  // session counts.
  if (!ok || r.Finish()) return std::nullopt;
  return session;
}

bool CanBeSent(std::string_view token) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and be taken for
  // control characters.
  return std::ranges::none_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace kv::client
