// Reading the text of a storage target (a SOURCE or DESTINATION of copy and
// move) as a URL: kal://NAME/PATH, kal-cloud://CONNECTOR/BUCKET/PATH,
// kal-nas://NAS/SHARE/PATH, NAME/PATH (read as kal://NAME/PATH), any of them
// followed by ?pool=ID-OR-NAME, and other schemes, kept without resolution.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/error.h"

namespace kv::tasks {

struct TargetUrl {
  // The text the target stands for, sent as its node path: the typed text
  // less its leading slashes, or, for a text without scheme, its written
  // kal:// form.
  std::string text;
  // In lower case.
  std::string scheme;
  // The whole authority, percent-decoded (never split at "@" or ":"); empty
  // when the text has none.
  std::string host;
  // The path, percent-decoded; it keeps its leading "/".
  std::string path;
  // The first value of the query key "pool", query-decoded.
  std::optional<std::string> pool;
};

// The schemes that are resolved on the server.
inline constexpr std::string_view kPrimaryScheme = "kal";
inline constexpr std::string_view kCloudScheme = "kal-cloud";
inline constexpr std::string_view kNasScheme = "kal-nas";

// Reads a target text, with nothing asked of the server:
//  1. leading slashes are removed;
//  2. the text is read by the generic URI syntax: scheme, "//" authority,
//     path, "?" query, "#" fragment; a bad percent-escape anywhere fails;
//  3. a text without scheme is written as "kal://" + path (as typed when
//     every character may stand in a path, else escaped again with
//     upper-case hex) + the query and fragment as typed, and read again, so
//     that its first segment is the host (an escaped byte below 128 there
//     fails);
//  4. the query is split at "&" only; the first "pool" value is kept, and
//     an empty one fails.
// A kal, kal-cloud or kal-nas text without a storage name fails too.
sdk::Expected<TargetUrl> ReadTargetUrl(std::string_view text);

}  // namespace kv::tasks
