// Header fields, standard reason phrases and the shared default client.
#include "sdk/core/http.h"

#include "sdk/core/ascii.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sdk {
namespace {

// Characters allowed in a header name (an HTTP token).
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Standard reason phrases, ordered by code.
constexpr std::pair<int, std::string_view> kStatusTexts[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

}  // namespace

}  // namespace sdk

namespace sdk::internal {

// all_of is true for an empty range, so emptiness needs its own test.
bool IsHttpToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar); }

// The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would end
// before it.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

}  // namespace sdk::internal

namespace sdk {

// "content-TYPE" becomes "Content-Type". The other methods rely on this one form to find a field
// whatever the case of the name they are given.
std::string Header::CanonicalKey(std::string_view name) {
  if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return std::string(name);
  std::string key(name);
  bool upper = true;
  for (char& c : key) {
    c = upper ? AsciiUpper(c) : AsciiLower(c);
    upper = c == '-';
  }
  return key;
}

// Compares byte for byte, so callers pass a canonical key unless they mean a raw name. The pointer
// goes into fields_ and holds only until a field is added or erased.
Header::Field* Header::FindExact(std::string_view name) {
  for (auto& field : fields_) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

const Header::Field* Header::FindExact(std::string_view name) const {
  for (const auto& field : fields_) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

void Header::Add(std::string_view name, std::string value) { AddRaw(CanonicalKey(name), std::move(value)); }

// A field that exists keeps its place in the order and loses all its former values; a new one goes
// to the end.
void Header::Set(std::string_view name, std::string value) {
  std::string key = CanonicalKey(name);
  if (Field* field = FindExact(key)) {
    field->values.assign(1, std::move(value));
    return;
  }
  fields_.push_back(Field{std::move(key), {std::move(value)}});
}

// A raw name is a field of its own when it differs from the canonical form: "x-id" stands beside
// "X-Id", and Get, Set, Values and Del, which look for "X-Id", pass it over.
void Header::AddRaw(std::string name, std::string value) {
  if (Field* field = FindExact(name)) {
    field->values.push_back(std::move(value));
    return;
  }
  fields_.push_back(Field{std::move(name), {std::move(value)}});
}

void Header::Del(std::string_view name) {
  std::string key = CanonicalKey(name);
  std::erase_if(fields_, [&](const Field& field) { return field.name == key; });
}

// An absent field and one whose first value is empty both give ""; Values tells them apart, with
// null for the absent one.
std::string Header::Get(std::string_view name) const {
  const Field* field = FindExact(CanonicalKey(name));
  return field && !field->values.empty() ? field->values.front() : std::string();
}

// The pointer goes into this header: adding or deleting fields can invalidate it.
const std::vector<std::string>* Header::Values(std::string_view name) const {
  const Field* field = FindExact(CanonicalKey(name));
  return field ? &field->values : nullptr;
}

// The initialiser of a static local runs once even when several threads make the first call
// together. Each caller shares ownership of that one client.
std::shared_ptr<HttpClient> DefaultHttpClient() {
  // Built on first use and shared; the client itself is safe to use from
  // several threads.
  static const std::shared_ptr<HttpClient> client = NewCurlHttpClient(HttpClientSettings{});
  return client;
}

}  // namespace sdk

namespace sdk::internal {

// The binary search needs kStatusTexts in ascending order of code, so a new entry must go in at
// its place. It finds the first entry not below `code`: 306 lands on 307, and the equality test
// turns that into "". The views point to string literals and stay valid for the whole run.
std::string_view StatusText(int code) {
  auto it = std::lower_bound(std::begin(kStatusTexts), std::end(kStatusTexts), code,
                             [](const auto& entry, int c) { return entry.first < c; });
  return it != std::end(kStatusTexts) && it->first == code ? it->second : std::string_view();
}

}  // namespace sdk::internal
