// Reading and writing request addresses, and the escaping of path segments
// and query components.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"

namespace sdk {

// Query values by key; keys come out in ascending byte order.
using QueryValues = std::map<std::string, std::vector<std::string>>;

// The address with its password replaced by "xxxxx", for messages and
// printed output; other addresses unchanged. Everything from the scheme's
// "://" (or the start, when the address has none) to the address's last '@'
// is taken for user information, and from its first ':' on for the
// password: a password holding '/', '?', '#' or "://" is masked whole, at
// the price of masking a little more in odd addresses. A '?' or '#' in the
// user information before any ':' starts the password too (a token given
// as the user's name, as CheckServerAddress's refusal reads it). An address with a
// scheme and no '@' may be cut short inside its password: what follows the
// first ':' of its host (which ends at '/', '?', '#' or a '"' that closes a
// quoted address) is masked unless it is a port (a ':' that ends the
// address has nothing after it to hide).
std::string Redacted(std::string_view address);

// `text` with the password of `address` (as Redacted finds it) replaced by
// "xxxxx" wherever it is quoted after a ':', also where the text ends inside
// it (a quote of the address cut short). For an address handed to another
// component that may quote it in its own messages.
std::string RedactedPasswordOf(std::string_view text, std::string_view address);

// Fails when `address`, a server address or a part of one that the
// operations' paths follow, holds a query ("?") or a fragment ("#"): every
// path would end up in it. The error names the part, worded as a parse
// error of the address. A '?' or '#' before an '@' is most likely in a
// password or a token: the error names the character, quotes nothing of
// the user information after it and says how a password writes it.
Status CheckServerAddress(std::string_view address);

// Fails when no request can be sent to `address`, a server address, before
// any request is made: as CheckServerAddress does for a query or a
// fragment, as a request's address fails ParseUrl, or when the address a
// request sends (`address`, then an operation's path) is one the transfer
// refuses (internal::ReadAddress: libcurl's own parser, the scheme http or
// https, a port from 1 to 65535). The error names the address masked
// (Redacted) and gives the reason. When the reading could not have the
// memory it asked for, the reason is "out of memory" and IsOutOfMemory tells
// it: the address is not judged.
Status CheckSendableAddress(std::string_view address);

// The bytes that end a word of a text: an address in a text never runs over
// one (a password cannot hold a raw blank).
inline constexpr std::string_view kBlankBytes = " \t\n\r\v\f";

// Any text (an error text or a value that quotes addresses, well formed or
// not) with the passwords of the addresses in it masked, read once, word by
// word (runs of bytes between kBlankBytes). In a word with an '@', all up to
// its last '@' is taken for an address's user information, the address
// starting at the word's first "scheme://" or at the word's start: its
// password, from the first ':' (or '?' or '#') that is not that scheme's own
// to that '@', is replaced by "xxxxx" whatever it holds (quotes, brackets,
// '=', ',', '@', "xxxxx", another "scheme://"), since the text cannot tell
// such a password from a second address. Nothing after the last '@' is
// taken for a password but an address that starts there. An address with
// no '@' after it in its word, whose host holds a ':' that starts no port,
// was cut short inside its password: from that ':' to the word's end, or to
// the last quote of the kind that opened the address, is masked ("'kal://x':
// reason" keeps its reason, "'http://alice:S3CRET':" is shown
// "'http://alice:xxxxx':"). Some rare words are masked more than needed
// ("kal://u:a@h1,kal://v:b@h2" is shown "kal://u:xxxxx@h2"). A password
// holding a raw blank is masked only up to the blank: no text can tell where
// such a password ends (Redacted masks it whole where the address is known).
// The mask is never read back: masking a masked text changes nothing.
std::string RedactedText(std::string_view text);

// Hands RedactedText(text) to `piece` as it is made, in pieces: views of
// `text` and the mask. Nothing of it is held, so a caller can keep the part
// it shows and count the rest.
void EachRedactedPiece(std::string_view text, const std::function<void(std::string_view piece)>& piece);

// Parses a raw query; malformed pairs are dropped.
QueryValues ParseQuery(std::string_view query);
// key=value pairs joined by "&", keys in byte order, values in their order.
std::string EncodeQuery(const QueryValues& values);

// Letters, digits and - _ . ~ stay, a blank becomes "+", every other byte
// "%XX" (upper-case hex).
std::string QueryEscape(std::string_view s);

}  // namespace sdk

namespace sdk::internal {

struct Url {
  std::string scheme;    // "https"
  std::string userinfo;  // "user:pass" without "@", usually empty
  std::string host;      // host and port: "example.com:8443", "[::1]:80"
  std::string path;      // as written, escapes kept
  std::string query;     // without "?"
  bool has_query = false;

  // The address as it goes on the wire: scheme://host/path?query. Bytes
  // that may not stand in a path (blanks, controls, non-ASCII) are escaped.
  std::string String() const;
};

// Reads an address into its parts: a scheme, "//", the authority, a path,
// with valid escapes and no control characters. The host and port are not
// judged here: libcurl reads them (ReadAddress).
Expected<Url> ParseUrl(std::string_view text);

// The address a request sends: `address` (a server address and an
// operation's path) as ParseUrl reads it, its host and scheme replaced by
// `host` and `scheme` where they are not empty, its query values followed
// by `query`'s, written as it goes on the wire (Url::String).
Expected<std::string> RequestUrl(std::string_view address, std::string_view host, std::string_view scheme,
                                 const QueryValues& query);

// One path segment: letters, digits, - . _ ~ : & = + $ @ stay, every other
// byte becomes "%XX". A segment that is exactly "." or ".." is escaped
// whole, so it can never climb the path.
std::string PathEscape(std::string_view segment);

}  // namespace sdk::internal
