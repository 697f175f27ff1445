#include "src/client/config/configuration_json_read.h"

#include <charconv>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "sdk/core/ascii.h"
#include "sdk/core/excerpt.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/json_writer.h"

namespace kv::client {
namespace {

using sdk::JsonKind;
using sdk::JsonReader;

// The key names the field exactly or without regard to (ASCII) letter case.
bool KeyIs(std::string_view key, std::string_view name) { return sdk::EqualFoldAscii(key, name); }

// Notes a value of the wrong kind and skips it; the target keeps its value.
void SkipMismatch(JsonReader& r, std::string_view where, std::string_view wanted) {
  r.Mismatch("cannot read " + std::string(sdk::JsonKindName(r.Peek())) + " into " + std::string(where) + " (want " +
             std::string(wanted) + ")");
  r.SkipValue();
}

// A string; null leaves the target as it is.
void ReadText(JsonReader& r, std::string& out, std::string_view where) {
  if (r.Peek() == JsonKind::Null) {
    r.ReadNull();
  } else if (!r.ReadString(out)) {
    SkipMismatch(r, where, "string");
  }
}

void ReadVersion(JsonReader& r, std::int64_t& out) {
  if (r.Peek() == JsonKind::Null) {
    r.ReadNull();
    return;
  }
  std::string_view lexeme;
  if (!r.ReadNumberLexeme(lexeme)) return SkipMismatch(r, "version", "integer");
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  if (ec != std::errc() || end != lexeme.data() + lexeme.size()) {
    r.Mismatch("cannot read number " + sdk::Excerpt(lexeme) + " into version (want integer)");
    return;
  }
  out = value;
}

// A list of strings; null makes it absent.
void ReadScopes(JsonReader& r, std::optional<std::vector<std::string>>& out, std::string_view where) {
  if (r.Peek() == JsonKind::Null) {
    r.ReadNull();
    out.reset();
    return;
  }
  if (!r.BeginArray()) return SkipMismatch(r, where, "list of strings");
  out.emplace();
  while (r.NextItem()) {
    std::string& scope = out->emplace_back();
    ReadText(r, scope, where);
  }
}

// Command name -> the value, whatever its kind, as written in the file with
// only the whitespace between tokens removed: escapes and number texts stay
// as they are, so the file is written back the way it was read.
void ReadDefaultFlags(JsonReader& r, DefaultFlagsPerCommand& out, const std::string& where) {
  if (r.Peek() == JsonKind::Null) {
    r.ReadNull();
    out.clear();
    return;
  }
  if (!r.BeginObject()) return SkipMismatch(r, where, "object");
  std::string command;
  std::string_view raw;
  while (r.NextMember(command) && r.ReadRaw(raw)) {  // a syntax error ends reading; Finish reports it
    sdk::Expected<std::string> compact = sdk::CompactJSON(raw);
    if (compact) {
      out[command] = std::move(*compact);
    } else {  // not for a value the reader took; noted rather than dropped unseen
      r.Mismatch(where + " " + sdk::Excerpt(command) + ": " + compact.error().Text());
    }
  }
}

AliasConfiguration ReadAlias(JsonReader& r, const std::string& name) {
  AliasConfiguration alias;
  const std::string where = "alias " + sdk::Excerpt(name);
  if (!r.BeginObject()) return alias;
  std::string key;
  while (r.NextMember(key)) {
    const std::string field = where + " " + key;
    if (KeyIs(key, "device_authorization_endpoint")) {
      ReadText(r, alias.device.auth_endpoint, field);
    } else if (KeyIs(key, "device_token_endpoint")) {
      ReadText(r, alias.device.token_endpoint, field);
    } else if (KeyIs(key, "device_client_id")) {
      ReadText(r, alias.device.client_id, field);
    } else if (KeyIs(key, "device_scopes")) {
      ReadScopes(r, alias.device.scopes, field);
    } else if (KeyIs(key, "url")) {
      ReadText(r, alias.url, field);
    } else if (KeyIs(key, "username")) {
      ReadText(r, alias.username, field);
    } else if (KeyIs(key, "password")) {
      ReadText(r, alias.password, field);
    } else if (KeyIs(key, "access_token")) {
      ReadText(r, alias.access_token, field);
    } else if (KeyIs(key, "default_flags")) {
      ReadDefaultFlags(r, alias.default_flags, field);
    } else {
      r.SkipValue();
    }
  }
  return alias;
}

// Each alias of the text replaces the one of the same name and has its name
// added to `names`; null reads as an empty alias, and a null map changes
// nothing.
void ReadAliases(JsonReader& r, AliasMap& aliases, std::set<std::string>& names) {
  if (r.Peek() == JsonKind::Null) {
    r.ReadNull();
    return;
  }
  if (!r.BeginObject()) return SkipMismatch(r, "aliases", "object");
  std::string name;
  while (r.NextMember(name)) {
    switch (r.Peek()) {
      case JsonKind::Null:
        r.ReadNull();
        aliases[name] = {};
        names.insert(name);
        break;
      case JsonKind::Object:
        aliases[name] = ReadAlias(r, name);
        names.insert(name);
        break;
      default:
        SkipMismatch(r, "alias " + sdk::Excerpt(name), "object");
    }
  }
}

}  // namespace

sdk::Status DecodeConfiguration(std::string_view text, Configuration& config) {
  std::int64_t version = config.version;
  AliasMap aliases = config.aliases;
  std::set<std::string> names;
  JsonReader r(text);
  switch (r.Peek()) {
    case JsonKind::Object: {
      r.BeginObject();
      std::string key;
      while (r.NextMember(key)) {
        if (KeyIs(key, "version")) {
          ReadVersion(r, version);
        } else if (KeyIs(key, "aliases")) {
          ReadAliases(r, aliases, names);
        } else {
          r.SkipValue();
        }
      }
      break;
    }
    case JsonKind::Null:
    case JsonKind::Invalid:  // Finish() reports it
      r.ReadNull();
      break;
    default:
      SkipMismatch(r, "configuration", "object");
  }
  sdk::Status status = r.Finish();
  if (r.Failed()) return status;  // not JSON: nothing is taken
  config.version = version;
  config.aliases = std::move(aliases);
  config.file_aliases = std::move(names);
  return status;
}

}  // namespace kv::client
