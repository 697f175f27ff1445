// The HTTP transport on libcurl. It sends the request exactly as built (no
// header libcurl would add on its own, the path as it stands, no redirects
// followed) and reads the whole answer, up to the request's bound. Each
// exchange drives one easy handle through a multi handle of its own, so the
// loop can look at the call context between short waits; idle handles, and
// the connections they keep, wait in a mutex-guarded pool for the next
// request.
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/core/ascii.h"
#include "sdk/core/curl_address.h"
#include "sdk/core/curl_channel_pool.h"
#include "sdk/core/curl_memory.h"
#include "sdk/core/curl_proxy_check.h"
#include "sdk/core/curl_transfer_rounds.h"
#include "sdk/core/curl_trusted_roots.h"
#include "sdk/core/excerpt.h"
#include "sdk/core/format.h"
#include "sdk/core/http.h"
#include "sdk/core/http_proxy.h"
#include "sdk/core/tls_library.h"
#include "sdk/core/url.h"

namespace sdk::internal {
namespace {

using Clock = std::chrono::steady_clock;

// How long the transfer loop waits for socket activity before it looks at the
// call context again: the delay of a cancellation at worst.
constexpr int kPollIntervalMs = 50;
// libcurl has limits of its own where ours are "none" (300 s to connect,
// 118 s of idle time): those become a long time instead.
constexpr long kNoConnectLimitMs = INT_MAX;
constexpr long kNoIdleLimitSeconds = 365L * 24 * 3600;

long CeilSeconds(std::chrono::milliseconds d) { return static_cast<long>((d.count() + 999) / 1000); }

// Text safe to put in an error message: control bytes are percent-escaped.
std::string Printable(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Whether a request of this method may change what the server holds: all
// but GET and HEAD. Such a request goes out at most once in a call.
bool ChangesTheServer(std::string_view method) { return method != "GET" && method != "HEAD"; }

// How long a kept connection may have been idle for a request that changes
// the server to go out on it. A server closes a connection it has kept idle
// for a while, 2 s to 75 s with common servers; one that closes it just as
// the request arrives leaves a request that cannot be sent again (see
// OnPrerequest). Well under a second, that never happens with a server
// that waits a second or more, even across a slow network's round trip.
constexpr auto kChangingRequestIdleLimit = std::chrono::milliseconds(250);

// Added to the failure of a request that changes the server, once it went
// out.
constexpr std::string_view kMayHaveBeenCarriedOut = "; the request was sent and the server may have carried it out";

// Why a call whose context is done stops: given up by its caller, or out of
// time.
const char* DoneText(const Context& ctx) { return ctx.Cancelled() ? "request cancelled" : "deadline passed"; }

std::string_view TrimBlanks(std::string_view s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == s.npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The state of one exchange that libcurl's callbacks fill in.
struct Exchange {
  CURL* easy = nullptr;
  TrustedRoots* roots = nullptr;
  // Why the connection could not have the trusted roots (other than memory
  // that ran out).
  std::optional<std::string> roots_failure;
  // Whether one of libcurl's allocations failed since the call began.
  const CurlAllocationWatch* watch = nullptr;
  std::optional<Clock::time_point> tls_started;
  // When a byte last moved either way (one from the server counts once it
  // came, also before libcurl hands it on), and the bytes uploaded by then.
  Clock::time_point last_activity;
  curl_off_t uploaded = 0;

  bool status_seen = false;
  bool final_block_done = false;
  int code = 0;
  std::string proto;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  // The bound on body; whether the answer can have one at all (not for HEAD);
  // set when the answer went past the bound and its reading was stopped.
  size_t max_body = kDefaultMaxAnswerBytes;
  bool body_expected = true;
  bool too_large = false;
  // The bytes of the answer's header and trailer lines so far; set when they
  // went past kMaxAnswerHeaderBytes and the reading was stopped.
  size_t head_bytes = 0;
  bool head_too_large = false;
  // Set when keeping a piece of the answer took memory that could not be
  // had; the reading was stopped.
  bool out_of_memory = false;
  // Set once the request began to go out: from then on the server may have
  // acted on it, whatever becomes of its answer.
  bool request_sent = false;
  // A request that changes the server: libcurl's sending it again is
  // refused where the server may have taken it (OnPrerequest).
  bool changes_the_server = false;
  // The connections libcurl had made in the transfer by the last sending,
  // and whether that sending went out on a new one.
  long connections_made = 0;
  bool last_sent_on_new_connection = false;
  // Set when libcurl was refused a second sending: the first went out on a
  // kept connection that closed before any byte of the answer.
  bool resend_refused = false;

  // Counts a header or trailer line against the bound on them all; false,
  // with head_too_large set, when it would take them past the bound.
  bool CountHeadBytes(size_t n) {
    if (n > kMaxAnswerHeaderBytes - head_bytes) {
      head_too_large = true;
      return false;
    }
    head_bytes += n;
    return true;
  }

  // One line of the answer head. An interim (1xx) answer's block is replaced
  // by the next one; lines after the final block (trailers) are left out.
  void HeaderLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      StatusLine(line);
    } else if (!status_seen || final_block_done) {
      return;
    } else if (line.empty()) {
      final_block_done = code >= 200;
      if (final_block_done) BeginBody();
    } else if (line.front() == ' ' || line.front() == '\t') {
      // A folded continuation of the previous field.
      if (!fields.empty()) {
        fields.back().second += ' ';
        fields.back().second += TrimBlanks(line);
      }
    } else if (size_t colon = line.find(':'); colon != line.npos) {
      fields.emplace_back(std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1))));
    }
  }

  void StatusLine(std::string_view line) {
    status_seen = true;
    final_block_done = false;
    fields.clear();
    size_t blank = line.find(' ');
    proto = std::string(line.substr(0, blank));
    std::string_view rest = blank == line.npos ? std::string_view() : line.substr(blank + 1);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
    code = 0;
    size_t i = 0;
    for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) code = code * 10 + (rest[i] - '0');
    reason = i < rest.size() && rest[i] == ' ' ? std::string(rest.substr(i + 1)) : std::string();
  }

  // Once the final head is read: an answer that declares a body longer than
  // the bound is refused before its body is read; one that declares a length
  // within it, and comes without a transfer coding, gets its whole buffer at
  // once (the library reads no byte past the declared length). 204 and 304
  // have no body whatever their Content-Length says.
  void BeginBody() {
    if (!body_expected || code == 204 || code == 304) return;
    uint64_t declared = 0;
    bool coded = false;
    for (const auto& [name, value] : fields) {
      coded = coded || EqualFoldAscii(name, "Transfer-Encoding");
      if (!EqualFoldAscii(name, "Content-Length")) continue;
      uint64_t length = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (ec == std::errc::result_out_of_range) {
        declared = UINT64_MAX;
      } else if (ec == std::errc() && end == value.data() + value.size()) {
        declared = std::max(declared, length);
      }
    }
    if (declared > max_body) {
      too_large = true;
    } else if (!coded) {
      body.reserve(static_cast<size_t>(declared));
    }
  }

  // Keeps the next piece of the body; false, with too_large set, when it
  // would take the body past the bound. Past a buffer reserved by BeginBody,
  // the buffer doubles as it fills until doubling would take it past half
  // the bound, then grows to the bound at once. Each growth holds the old
  // buffer and the new one together: at the last step at most half the
  // bound and the bound, so the body takes at most 1.5 times the bound.
  bool AddBody(std::string_view piece) {
    if (piece.size() > max_body - body.size()) {
      too_large = true;
      return false;
    }
    const size_t needed = body.size() + piece.size();
    if (needed > body.capacity()) {
      const size_t grown = std::max(needed, 2 * body.capacity());
      body.reserve(grown > max_body / 2 ? max_body : grown);
    }
    body.append(piece);
    return true;
  }

  // "<code> <reason>" with the reason as sent (a long one as a message
  // quotes it: every error of the answer quotes this text); the standard
  // reason phrase when the line has none, and the code alone when even that
  // is unknown.
  std::string StatusText() const {
    std::string text = std::to_string(code);
    std::string_view phrase = TrimBlanks(reason).empty() ? internal::StatusText(code) : std::string_view(reason);
    if (!phrase.empty()) text.append(" ").append(Excerpt(phrase));
    return text;
  }
};

// Whether libcurl stopped the answer for the size of its head or trailers,
// by limits of its own below kMaxAnswerHeaderBytes: a header line longer
// than CURL_MAX_HTTP_HEADER (100 KiB) ends as CURLE_OUT_OF_MEMORY with no
// words, a trailer line past 4 KiB as "Out of memory in chunked-encoding",
// a head past 300 KiB as "Too large response headers". Each is told as the
// bound on headers, the one bound the caller knows of. The first two are
// libcurl's words for a failed allocation too: asked only when none of the
// libraries' counted allocations failed in the transfer
// (CurlAllocationWatch). A CURLE_OUT_OF_MEMORY with words (a TLS context,
// or the HTTP/2 library's callbacks, which it makes with its own
// allocator, that could not be made) is no header's.
bool HeadRefusedByTheLibrary(CURLcode code, std::string_view error_text, const Exchange& exchange) {
  return (code == CURLE_OUT_OF_MEMORY && error_text.empty() && !exchange.final_block_done) ||
         error_text == "Out of memory in chunked-encoding" || error_text.starts_with("Too large response headers");
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
  try {
    auto* exchange = static_cast<Exchange*>(user);
    exchange->last_activity = Clock::now();
    if (!exchange->CountHeadBytes(size * count)) return 0;
    exchange->HeaderLine(std::string_view(data, size * count));
    return exchange->too_large ? 0 : size * count;
  } catch (const std::bad_alloc&) {
    static_cast<Exchange*>(user)->out_of_memory = true;
    return 0;
  } catch (...) {
    return 0;  // aborts the transfer
  }
}

size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
  try {
    auto* exchange = static_cast<Exchange*>(user);
    exchange->last_activity = Clock::now();
    return exchange->AddBody(std::string_view(data, size * count)) ? size * count : 0;
  } catch (const std::bad_alloc&) {
    static_cast<Exchange*>(user)->out_of_memory = true;
    return 0;
  } catch (...) {
    return 0;
  }
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  if (uploaded != exchange->uploaded) {
    exchange->uploaded = uploaded;
    exchange->last_activity = Clock::now();
  }
  return 0;
}

// Called once the connection is made, before any byte of the request goes
// out, at each sending of the transfer.
// - A request after one of libcurl's allocations failed is not sent.
//   libcurl 7.88 goes on past some failed copies of the address's parts
//   (its query among them), and would send another request than the one
//   asked for, the path without its query, which the server takes at its
//   word.
// - libcurl sends a request again, on a new connection, when the kept
//   connection it went out on closed, or was reset, before any byte of the
//   answer: it takes that for a connection the server closed while idle.
//   It may as well be one that closed after the server acted on the
//   request, and nothing tells the two apart. A request that changes the
//   server is not sent again then. On a new connection libcurl sends again
//   only a stream the HTTP/2 server refused or left out of its GOAWAY, or
//   told to use HTTP/1.1: the server says it did not take it, and that
//   sending goes ahead.
int OnPrerequest(void* user, char*, char*, int, int) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  if (exchange->watch->Failed()) {
    exchange->out_of_memory = true;
    return CURL_PREREQFUNC_ABORT;
  }
  long made = 0;
  curl_easy_getinfo(exchange->easy, CURLINFO_NUM_CONNECTS, &made);
  if (exchange->changes_the_server && exchange->request_sent && !exchange->last_sent_on_new_connection) {
    exchange->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  exchange->last_sent_on_new_connection = made > exchange->connections_made;
  exchange->connections_made = made;
  exchange->request_sent = true;
  return CURL_PREREQFUNC_OK;
}

// Called for every new TLS connection before its handshake: hands it the
// client's trusted roots, read at the first, and notes when the handshake
// began.
CURLcode OnTlsContext(CURL*, void* ssl_ctx, void* user) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->tls_started = Clock::now();
  try {
    if (const Status problem = exchange->roots->LendTo(static_cast<SSL_CTX*>(ssl_ctx))) {
      if (problem->IsOutOfMemory()) {
        exchange->out_of_memory = true;
        return CURLE_OUT_OF_MEMORY;
      }
      exchange->roots_failure = problem->Text();
      return CURLE_SSL_CACERT_BADFILE;
    }
  } catch (const std::bad_alloc&) {
    exchange->out_of_memory = true;
    return CURLE_OUT_OF_MEMORY;
  } catch (...) {
    return CURLE_SSL_CACERT_BADFILE;  // told in libcurl's words
  }
  return CURLE_OK;
}

// Whether the transfer's connection speaks HTTP/2: its TLS connection
// agreed on "h2" (libcurl asks for HTTP/2 over TLS only).
bool SpeaksHttp2(CURL* easy) {
  curl_tlssessioninfo* tls = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls) != CURLE_OK || !tls ||
      tls->backend != CURLSSLBACKEND_OPENSSL || !tls->internals) {
    return false;
  }
  const unsigned char* protocol = nullptr;
  unsigned int length = 0;
  SSL_get0_alpn_selected(static_cast<SSL*>(tls->internals), &protocol, &length);
  return std::string_view(reinterpret_cast<const char*>(protocol), protocol ? length : 0) == "h2";
}

// Whether libcurl wrote none of the request it handed to the connection:
// over HTTP/2, libcurl 7.88 then writes the request again later as if it
// were the request's body, into the stream it opened for it (a GET then
// goes round without end; a POST sends the server its request line and
// header fields as its body). Asked in the round the request was handed
// over (the pre-transfer time is set then), before libcurl's next round.
bool FirstWriteRefusedOverHttp2(CURL* easy) {
  long written = 0;
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &written);
  return written == 0 && SpeaksHttp2(easy);
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// The header lines for libcurl: the request's fields in order, one line per
// value, and an empty entry for each header libcurl would otherwise add on
// its own. Content-Length is always libcurl's, computed from the body.
std::optional<Slist> HeaderLines(const Header& header) {
  Slist list;
  auto append = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    list.release();
    list.reset(grown);
    return true;
  };
  auto has = [&](std::string_view name) {
    return std::ranges::any_of(header.Fields(), [&](const auto& f) { return EqualFoldAscii(f.name, name); });
  };
  for (const auto& field : header.Fields()) {
    if (EqualFoldAscii(field.name, "Content-Length")) continue;
    for (const auto& value : field.values) {
      // "Name;" is libcurl's way to send a field with an empty value.
      if (!append(value.empty() ? field.name + ";" : field.name + ": " + value)) return std::nullopt;
    }
  }
  for (const char* name : {"Accept", "Content-Type", "Expect", "Transfer-Encoding", "Accept-Encoding"}) {
    if (!has(name) && !append(std::string(name) + ":")) return std::nullopt;
  }
  return list;
}

// A request that cannot be put on the wire safely, or nothing: the method and
// every header name must be tokens, and no value may hold CR, LF or NUL.
std::optional<std::string> Malformed(const HttpRequest& req) {
  if (!IsHttpToken(req.Method)) return "invalid method \"" + Printable(req.Method) + "\"";
  for (const auto& field : req.Header.Fields()) {
    if (!IsHttpToken(field.name)) {
      return "invalid header field name \"" + Printable(field.name) + "\"";
    }
    for (const auto& value : field.values) {
      if (HasLineBreakOrNul(value)) return "invalid header field value for \"" + field.name + "\"";
    }
  }
  return std::nullopt;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientSettings settings)
      : settings_(std::move(settings)),
        proxy_env_(settings_.proxy_from_environment ? ProxyEnvironment::Read(settings_.getenv) : ProxyEnvironment{}),
        roots_(settings_.extra_root_certificates_pem, LibcurlSystemRoots()),
        pool_(settings_.max_idle_connections, settings_.idle_connection_timeout) {}

  Expected<HttpResponse> Do(const HttpRequest& req) override {
    try {
      return Send(req);
    } catch (const std::bad_alloc&) {
      return Unexpected(OutOfMemory(req));
    } catch (const std::exception& e) {
      return Unexpected(Failure(req, std::string("internal failure: ") + e.what()));
    } catch (...) {
      return Unexpected(Failure(req, "internal failure"));
    }
  }

  // Every error text of a call. The reason may quote addresses libcurl was
  // given, also ones it could not read: the request's password is masked
  // exactly (a proxy's was, where libcurl's text was read), then every
  // other address's by the general rule.
  static Error Failure(const HttpRequest& req, const std::string& reason) {
    return Error(Printable(req.Method) + " \"" + Printable(Redacted(req.URL)) +
                 "\": " + RedactedText(RedactedPasswordOf(reason, req.URL)));
  }

  // The call failed for want of memory (see Error::OutOfMemory).
  static Error OutOfMemory(const HttpRequest& req) { return Error::OutOfMemory(Failure(req, "out of memory").Text()); }

 private:
  Expected<HttpResponse> Send(const HttpRequest& req) {
    if (auto problem = Malformed(req)) return Unexpected(Failure(req, *problem));
    // Whether one of libcurl's allocations failed while the call ran: a
    // failure of libcurl's after it is told as memory that ran out, whatever
    // words libcurl gives it ("No URL set", a host it could not resolve).
    const CurlAllocationWatch watch;
    // The address as libcurl reads it; the same reading the address check
    // makes before any request (CheckSendableAddress), handed to libcurl as
    // it is.
    auto address = ReadAddress(req.URL);
    if (!address) {
      if (address.error().IsOutOfMemory()) return Unexpected(OutOfMemory(req));
      return Unexpected(Failure(req, address.error().Text()));
    }
    const HttpOrigin& origin = address->origin;
    if (req.Ctx.Done()) return Unexpected(Failure(req, DoneText(req.Ctx)));
    auto lines = HeaderLines(req.Header);
    if (!lines) return Unexpected(OutOfMemory(req));

    const NamedProxy named = ChooseProxy(origin, proxy_env_);
    const std::string& proxy = named.address;
    // A proxy that applies is used or the call fails: never a direct
    // connection in its place.
    if (!proxy.empty()) {
      if (auto why = UnusableProxy(proxy)) {
        if (why->IsOutOfMemory()) return Unexpected(OutOfMemory(req));
        return Unexpected(
            Failure(req, "proxy '" + Redacted(proxy) + "' from " + named.variable + " cannot be used: " + why->Text()));
      }
    }
    std::string destination = origin.scheme + "://" + origin.host + ":" + std::to_string(origin.port) + " " + proxy;
    std::unique_ptr<Channel> channel = pool_.Take(destination);
    if (!channel) return Unexpected(watch.Failed() ? OutOfMemory(req) : Failure(req, "cannot set up a transfer"));
    channel->destination = destination;

    // A request that changes the server goes out on a kept connection only
    // when it was idle a short while (the channel's, with the connection it
    // keeps, if any); else on a new one.
    const bool changes_the_server = ChangesTheServer(req.Method);
    const bool fresh = changes_the_server && Clock::now() - channel->idle_since >= kChangingRequestIdleLimit;

    Exchange exchange;
    exchange.easy = channel->easy;
    exchange.changes_the_server = changes_the_server;
    exchange.roots = &roots_;
    exchange.watch = &watch;
    exchange.max_body = req.MaxAnswerBytes;
    exchange.body_expected = req.Method != "HEAD";
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* easy = channel->easy;
    if (const CURLcode code = Configure(easy, req, *address, proxy, lines->get(), fresh, exchange, error_text)) {
      curl_easy_reset(easy);  // the channel is dropped
      if (code == CURLE_OUT_OF_MEMORY || watch.Failed()) return Unexpected(OutOfMemory(req));
      return Unexpected(
          Failure(req, error_text[0] ? RedactedPasswordOf(error_text, proxy) : "cannot set up the transfer"));
    }

    std::optional<std::string> failure = Run(*channel, req, exchange, error_text, proxy, watch);
    long response_code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response_code);
    curl_multi_remove_handle(channel->multi, easy);
    // Only a whole answer, of any status, leaves its connection to the next
    // call. A call that failed may have left it unable to carry another
    // request (a TLS write that could not have its buffer, a stream given up
    // halfway over HTTP/2, part of an answer still on the way): the channel
    // is dropped, which closes the connection, and the next call makes a
    // new one.
    if (failure || !exchange.final_block_done) {
      channel.reset();
    } else {
      // Drops every pointer into this call's data. A reset that could not
      // have the memory for its defaults leaves the handle as no fresh one
      // is: it is dropped, not kept for the next call.
      const CurlAllocationWatch reset;
      curl_easy_reset(easy);
      if (!reset.Failed()) pool_.Give(std::move(channel));
    }

    if (exchange.head_too_large) {
      return Unexpected(Failure(req, TooLargeText("the answer's headers are", kMaxAnswerHeaderBytes)));
    }
    if (exchange.too_large) return Unexpected(Failure(req, TooLargeText("the answer is", req.MaxAnswerBytes)));
    if (exchange.out_of_memory) return Unexpected(OutOfMemory(req));
    if (exchange.roots_failure) failure = exchange.roots_failure;
    if (exchange.resend_refused) failure = "connection closed before the answer";
    // libcurl takes a connection closed inside the answer head for its end.
    if (!failure && !exchange.final_block_done) failure = "connection closed before the end of the answer";
    if (failure) {
      // A request that changes the server and went out may have been carried
      // out though its answer was lost: said, so that nobody takes the
      // failure for work not done. What the caller gave up on itself (a
      // cancel, its deadline) it knows of already.
      const bool callers = req.Ctx.Done() && *failure == DoneText(req.Ctx);
      if (changes_the_server && exchange.request_sent && !callers) *failure += kMayHaveBeenCarriedOut;
      return Unexpected(Failure(req, *failure));
    }

    HttpResponse resp;
    resp.StatusCode = exchange.code ? exchange.code : static_cast<int>(response_code);
    exchange.code = resp.StatusCode;
    resp.Status = exchange.StatusText();
    resp.Proto = exchange.proto;
    for (auto& [name, value] : exchange.fields) resp.Header.Add(name, std::move(value));
    resp.Body = std::move(exchange.body);
    return resp;
  }

  // Sets every option of the exchange on a freshly reset easy handle; the
  // code of the first that failed (CURLE_OUT_OF_MEMORY for a copy libcurl
  // could not make), or CURLE_OK.
  CURLcode Configure(CURL* easy, const HttpRequest& req, const CurlAddress& address, const std::string& proxy,
                     curl_slist* lines, bool fresh, Exchange& exchange, char* error_text) const {
    const HttpOrigin& origin = address.origin;
    CURLcode failed = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
      if (failed == CURLE_OK) failed = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_text);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CURLU, address.url.get());
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTPHEADER, lines);
    set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));  // our fields never go to a proxy
    set(CURLOPT_HEADERFUNCTION, &OnHeader);
    set(CURLOPT_HEADERDATA, &exchange);
    set(CURLOPT_WRITEFUNCTION, &OnBody);
    set(CURLOPT_WRITEDATA, &exchange);
    set(CURLOPT_SSL_CTX_FUNCTION, &OnTlsContext);
    set(CURLOPT_SSL_CTX_DATA, &exchange);
    set(CURLOPT_PREREQFUNCTION, &OnPrerequest);
    set(CURLOPT_PREREQDATA, &exchange);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(settings_.http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1));
    if (fresh) set(CURLOPT_FRESH_CONNECT, 1L);
    // No TLS session is kept for the next connection. libcurl 7.88 corrupts
    // the heap when, on a connection that resumed a session, the copy it
    // makes to keep the new session the server hands over fails for want of
    // memory after it let go of the old one; a run then ends by SIGABRT in
    // the C library. Each new connection makes a whole handshake instead.
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // The trusted roots are the client's, handed to each connection
    // (OnTlsContext): libcurl reads none of its own, for the server nor for
    // a proxy.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));

    // Our own choice of proxy, never libcurl's reading of the environment.
    set(CURLOPT_PROXY, proxy.c_str());
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // libcurl's connect phase takes in the TLS handshake; the handshake's own
    // limit is kept by the transfer loop.
    auto connect = settings_.connect_timeout;
    if (connect.count() > 0 && origin.scheme == "https") connect += settings_.tls_handshake_timeout;
    set(CURLOPT_CONNECTTIMEOUT_MS,
        connect.count() > 0 ? static_cast<long>(std::min<int64_t>(connect.count(), INT_MAX)) : kNoConnectLimitMs);
    if (settings_.tcp_keepalive.count() > 0) {
      set(CURLOPT_TCP_KEEPALIVE, 1L);
      set(CURLOPT_TCP_KEEPIDLE, CeilSeconds(settings_.tcp_keepalive));
      set(CURLOPT_TCP_KEEPINTVL, CeilSeconds(settings_.tcp_keepalive));
    }
    // Uploaded bytes count as activity, for the stall bound and for the
    // rounds of the transfer (TransferRounds); received ones are seen by the
    // header and body callbacks, and by the kernel's count of the socket's
    // bytes before libcurl hands them on.
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    set(CURLOPT_XFERINFODATA, &exchange);
    set(CURLOPT_MAXAGE_CONN, settings_.idle_connection_timeout.count() > 0
                                 ? CeilSeconds(settings_.idle_connection_timeout)
                                 : kNoIdleLimitSeconds);
    if (settings_.expect_continue_timeout.count() > 0) {
      set(CURLOPT_EXPECT_100_TIMEOUT_MS, static_cast<long>(settings_.expect_continue_timeout.count()));
    }

    // The body: exactly the bytes given, with their Content-Length. POST,
    // PUT and PATCH without a body still say Content-Length: 0.
    const std::string& method = req.Method;
    if (method == "HEAD") {
      set(CURLOPT_NOBODY, 1L);
    } else if (req.Body || method == "POST" || method == "PUT" || method == "PATCH") {
      const char* data = req.Body ? req.Body->data() : "";
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body ? req.Body->size() : 0));
      set(CURLOPT_POSTFIELDS, data);
      if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
      set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    return failed;
  }

  // Drives the transfer to its end: nothing when it finished without error,
  // else why it stopped. A transfer in which one of the libraries'
  // allocations failed in the call (`watch`) ends there, told as memory that
  // ran out (exchange.out_of_memory), within one poll interval of the
  // failure: the libraries may go on after it as if nothing happened (the
  // TLS library's read buffer that could not be had leaves libcurl waiting
  // on a socket whose bytes it already took), and no bound of the loop may
  // be reached in its place. libcurl's limits that it reports as failed
  // allocations are told as the bound on headers only when none failed.
  std::optional<std::string> Run(Channel& channel, const HttpRequest& req, Exchange& exchange, const char* error_text,
                                 const std::string& proxy, const CurlAllocationWatch& watch) const {
    auto ran_out = [&] {
      exchange.out_of_memory = true;
      return "out of memory";
    };
    auto multi_failed = [&](CURLMcode code) {
      if (code == CURLM_OUT_OF_MEMORY || watch.Failed()) exchange.out_of_memory = true;
      return curl_multi_strerror(code);
    };
    if (CURLMcode code = curl_multi_add_handle(channel.multi, channel.easy); code != CURLM_OK) {
      return multi_failed(code);
    }
    const auto tls_limit = settings_.tls_handshake_timeout;
    bool tls_done = false;
    // The stall bound runs once the request was handed to the connection:
    // connecting has limits of its own.
    const auto stall = settings_.stall_timeout;
    std::optional<Clock::time_point> sending_since;
    // The rounds once the request went out, and when the callbacks last saw
    // bytes move.
    TransferRounds rounds;
    Clock::time_point moved = exchange.last_activity;
    int running = 1;
    while (true) {
      if (CURLMcode code = curl_multi_perform(channel.multi, &running); code != CURLM_OK) {
        return multi_failed(code);
      }
      if (running == 0) break;
      // Every way out below (the caller's, the handshake's and the stall
      // bound) comes after this look: memory that ran out is told as such.
      if (watch.Failed()) return ran_out();
      if (req.Ctx.Done()) return DoneText(req.Ctx);
      if (!sending_since) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(channel.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer > 0) {
          sending_since = Clock::now();
          if (FirstWriteRefusedOverHttp2(channel.easy)) {
            return "the connection did not take the request (its write was refused for now)";
          }
        }
      }
      if (tls_limit.count() > 0 && exchange.tls_started && !tls_done) {
        curl_off_t handshake_end = 0;
        curl_easy_getinfo(channel.easy, CURLINFO_APPCONNECT_TIME_T, &handshake_end);
        tls_done = handshake_end > 0 || exchange.status_seen;
        if (!tls_done && Clock::now() - *exchange.tls_started >= tls_limit) return "TLS handshake timeout";
      }
      if (exchange.request_sent) {
        const TransferRounds::Outcome round = rounds.Look(channel.multi, exchange.last_activity != moved);
        // A byte from the server is activity, also one libcurl keeps until
        // its line or record is whole.
        if (round.received) exchange.last_activity = Clock::now();
        moved = exchange.last_activity;
        if (round.stuck) return "the transfer stopped: the answer the server sent was no longer read";
      }
      if (stall.count() > 0 && sending_since &&
          Clock::now() - std::max(*sending_since, exchange.last_activity) >= stall) {
        return StallText(exchange);
      }
      int ready = 0;
      const CURLMcode waited = exchange.request_sent
                                   ? rounds.Wait(channel.multi, kPollIntervalMs, ready)
                                   : curl_multi_poll(channel.multi, nullptr, 0, kPollIntervalMs, &ready);
      if (waited != CURLM_OK) return multi_failed(waited);
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(channel.multi, &left)) {
      if (msg->msg != CURLMSG_DONE || msg->easy_handle != channel.easy) continue;
      // A transfer in which one of libcurl's allocations failed is no
      // success, also when libcurl ends it without an error: it may have
      // gone on without what it could not copy, and nothing tells a request
      // or an answer that came out whole from one that did not.
      if (watch.Failed()) return ran_out();
      if (msg->data.result == CURLE_OK) return std::nullopt;
      if (HeadRefusedByTheLibrary(msg->data.result, error_text, exchange)) {
        exchange.head_too_large = true;
      } else if (msg->data.result == CURLE_OUT_OF_MEMORY) {
        exchange.out_of_memory = true;  // libcurl's own allocation failed
      }
      return Describe(channel.easy, msg->data.result, error_text, proxy);
    }
    if (watch.Failed()) exchange.out_of_memory = true;
    return "transfer ended without a result";
  }

  std::string StallText(const Exchange& exchange) const {
    const auto stall = settings_.stall_timeout;
    const std::string wait =
        stall.count() % 1000 == 0 ? std::to_string(stall.count() / 1000) + " s" : std::to_string(stall.count()) + " ms";
    if (!exchange.status_seen) return "no answer from the server for " + wait;
    return "the answer stalled: nothing from the server for " + wait;
  }

  // "<subject> larger than <n> MiB", or "<n> bytes" for a bound of no whole
  // MiB.
  static std::string TooLargeText(std::string_view subject, size_t bound) {
    return std::string(subject) + " larger than " + internal::BoundText(bound);
  }

  // libcurl's error text, with the system's reason when it adds something.
  // libcurl may quote the proxy it was given, whole or cut short: its
  // password is masked before anything is added.
  static std::string Describe(CURL* easy, CURLcode code, const char* error_text, const std::string& proxy) {
    std::string text = error_text[0] ? RedactedPasswordOf(error_text, proxy) : curl_easy_strerror(code);
    long os_error = 0;
    if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0) {
      char buffer[256];
      std::string reason = strerror_r(static_cast<int>(os_error), buffer, sizeof buffer);
      if (text.find(reason) == std::string::npos) text += " (" + reason + ")";
    }
    return text;
  }

  const HttpClientSettings settings_;
  const ProxyEnvironment proxy_env_;
  TrustedRoots roots_;
  ChannelPool pool_;
};

// Stands in when the client could not be built: every call fails, as out
// of memory when that is what stopped the building (so that no caller takes
// it for a server that cannot be reached and tries another way).
class BrokenHttpClient final : public HttpClient {
 public:
  explicit BrokenHttpClient(bool out_of_memory) : out_of_memory_(out_of_memory) {}
  Expected<HttpResponse> Do(const HttpRequest& req) override {
    if (!out_of_memory_) return Unexpected(Error("HTTP client unavailable"));
    try {
      return Unexpected(CurlHttpClient::OutOfMemory(req));
    } catch (const std::bad_alloc&) {
      return Unexpected(Error::OutOfMemory("out of memory"));  // a text that needs no memory of its own
    }
  }

 private:
  bool out_of_memory_;
};

}  // namespace
}  // namespace sdk::internal

namespace sdk {

std::shared_ptr<HttpClient> NewCurlHttpClient(HttpClientSettings settings) {
  // Libraries that did not start whole are not used: every call fails.
  if (const Status unusable = StartTlsLibrary()) {
    return std::make_shared<internal::BrokenHttpClient>(unusable->IsOutOfMemory());
  }
  try {
    return std::make_shared<internal::CurlHttpClient>(std::move(settings));
  } catch (const std::bad_alloc&) {
    return std::make_shared<internal::BrokenHttpClient>(true);
  } catch (...) {
    return std::make_shared<internal::BrokenHttpClient>(false);
  }
}

}  // namespace sdk
