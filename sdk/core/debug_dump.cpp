/*
 * Builds readable text of an HTTP request or answer and writes such text to standard error. Header
 * values are masked by the header's name; bodies that look like JSON go through MaskJsonSecrets,
 * which scans the text once without building a tree and copies what it does not mask byte for
 * byte. WriteDebugLog masks nothing itself, so its caller must hand it a finished dump.
 */
#include "sdk/core/debug_dump.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "sdk/core/ascii.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/url.h"

namespace sdk::internal {
namespace {

bool IsSecretHeader(std::string_view name) {
  const std::string lower = AsciiLower(name);
  return lower == "authorization" || lower.find("token") != std::string::npos;
}

void AppendHeaders(std::string& out, const Header& header) {
  for (const auto& field : header.Fields()) {
    for (const auto& value : field.values) {
      out += field.name + ": " + (IsSecretHeader(field.name) ? std::string("***") : value) + "\r\n";
    }
  }
}

// A member key as written (quotes included), decoded, compared without
// regard to case.
bool IsSecretMember(std::string_view quoted_key) {
  JsonReader reader(quoted_key);
  std::string key;
  if (!reader.ReadString(key)) return false;
  for (std::string_view secret :
       {"password", "secret_key", "access_key", "community", "access_token", "refresh_token"}) {
    if (EqualFoldAscii(key, secret)) return true;
  }
  return false;
}

// Length of the JSON string starting at s[i] (a quote), quotes included.
size_t StringLength(std::string_view s, size_t i) {
  // A backslash takes the byte after it along, so an escaped quote does not end the string.
  size_t j = i + 1;
  while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
  // Without a closing quote j stops at or past the end; the cap keeps i plus the length within s.
  return std::min(j + 1, s.size()) - i;
}

std::string MaskBody(std::string_view body) {
  size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || (body[first] != '{' && body[first] != '[')) return std::string(body);
  return MaskJsonSecrets(body);
}

}  // namespace

std::string MaskJsonSecrets(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '"') {
      out += s[i++];
      continue;
    }
    size_t len = StringLength(s, i);
    std::string_view token = s.substr(i, len);
    out += token;
    i += len;
    // A member key is a string followed by a colon.
    size_t j = i;
    while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j >= s.size() || s[j] != ':' || len < 2 || !IsSecretMember(token)) continue;
    ++j;
    while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    // The colon and the spacing stay as written: {"password" : 12, "n": 1} becomes {"password" :
    // "***", "n": 1}.
    out += s.substr(i, j - i);
    i = j;
    if (i >= s.size()) break;
    if (s[i] == '"') {
      out += "\"***\"";
      i += StringLength(s, i);
    } else if (s[i] == '{' || s[i] == '[') {
      // A whole object or array: skipped to its matching bracket.
      int depth = 0;
      while (i < s.size()) {
        // Strings are stepped over whole, so a bracket inside one does not change depth.
        if (s[i] == '"') {
          i += StringLength(s, i);
          continue;
        }
        if (s[i] == '{' || s[i] == '[') ++depth;
        if ((s[i] == '}' || s[i] == ']') && --depth == 0) {
          ++i;
          break;
        }
        ++i;
      }
      out += "\"***\"";
    } else {
      // A number, true, false or null runs up to the next delimiter, which is left for the outer
      // loop to copy.
      size_t end = i;
      while (end < s.size() && s[end] != ',' && s[end] != '}' && s[end] != ']' &&
             !std::isspace(static_cast<unsigned char>(s[end])))
        ++end;
      out += "\"***\"";
      i = end;
    }
  }
  return out;
}

std::string DumpRequest(const HttpRequest& request) {
  std::string target = "/";
  std::string host;
  if (auto url = ParseUrl(request.URL)) {
    host = url->host;
    std::string full = url->String();
    size_t path_start = full.find('/', url->scheme.size() + 3);
    if (path_start != std::string::npos) target = full.substr(path_start);
  }
  std::string out = request.Method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  AppendHeaders(out, request.Header);
  // Counts the body before masking, so it can differ from the length of the text dumped below.
  if (request.Body) out += "Content-Length: " + std::to_string(request.Body->size()) + "\r\n";
  out += "\r\n";
  if (request.Body) out += MaskBody(*request.Body);
  return out;
}

std::string DumpResponse(const HttpResponse& response) {
  std::string out =
      (response.Proto.empty() ? std::string("HTTP/1.1") : response.Proto) + " " + response.Status + "\r\n";
  AppendHeaders(out, response.Header);
  out += "\r\n";
  out += MaskBody(response.Body);
  return out;
}

void WriteDebugLog(std::string_view dump) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string entry = std::string(stamp) + "\n" + std::string(dump) + "\n";
  // The entry goes out in one call, which stdio runs under the stream's lock, so entries of
  // several threads do not mix within the process.
  std::fwrite(entry.data(), 1, entry.size(), stderr);
  std::fflush(stderr);
}

}  // namespace sdk::internal
