// The HTTP seam: requests and answers as plain values, and the client
// interface that sends them. The sdk sends through HttpClient only, so tests
// can put their own in its place.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/error.h"

namespace sdk {

// Header fields in the order they were first added; one name can hold
// several values, each sent as a line of its own.
class Header {
 public:
  struct Field {
    std::string name;
    std::vector<std::string> values;
  };

  // First letter and every letter after a hyphen upper case, the others
  // lower case; a name holding a character not allowed in a header name
  // (a blank, for one) is returned unchanged.
  static std::string CanonicalKey(std::string_view name);

  // Adds a further value under the canonical form of name.
  void Add(std::string_view name, std::string value);
  // Replaces every value under the canonical form of name.
  void Set(std::string_view name, std::string value);
  // Adds a value under name exactly as given (no canonical form).
  void AddRaw(std::string name, std::string value);
  void Del(std::string_view name);
  // The first value under name (looked up in canonical form), or "".
  std::string Get(std::string_view name) const;
  const std::vector<std::string>* Values(std::string_view name) const;
  bool Empty() const { return fields_.empty(); }
  const std::vector<Field>& Fields() const { return fields_; }

 private:
  Field* FindExact(std::string_view name);
  const Field* FindExact(std::string_view name) const;
  std::vector<Field> fields_;
};

// The default bound on an answer's body: far above any real answer.
inline constexpr std::size_t kDefaultMaxAnswerBytes = std::size_t{256} << 20;
// The bound on an answer's header lines and trailer lines together (every
// block of the answer, interim ones included): far above any real head.
inline constexpr std::size_t kMaxAnswerHeaderBytes = std::size_t{1} << 20;

struct HttpRequest {
  std::string Method;
  // The whole address as built: scheme, host, path and query; it reaches the
  // wire as it stands.
  std::string URL;
  sdk::Header Header;
  // No value: a request without a body. A value (even empty) is sent with
  // its exact Content-Length.
  std::optional<std::string> Body;
  // Cancellation and deadline of the exchange.
  Context Ctx;
  // The most answer body bytes the client keeps; a longer answer, or one that
  // declares a longer Content-Length, fails the call.
  std::size_t MaxAnswerBytes = kDefaultMaxAnswerBytes;
};

struct HttpResponse {
  int StatusCode = 0;
  // The code, a blank and the reason phrase ("404 Not Found"). When the wire
  // gives no reason phrase, the standard one for the code.
  std::string Status;
  std::string Proto;  // "HTTP/1.1", "HTTP/2"
  sdk::Header Header;
  // The whole answer body, readable as often as wanted.
  std::string Body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends req and gives the whole answer, or a plain error (nothing was
  // received, the context was cancelled, the request was malformed, the
  // answer's body is longer than req.MaxAnswerBytes: "the answer is larger
  // than <n> MiB", its headers and trailers are longer than
  // kMaxAnswerHeaderBytes: "the answer's headers are larger than 1 MiB";
  // either read no further).
  virtual Expected<HttpResponse> Do(const HttpRequest& req) = 0;
};

// Settings of the libcurl client. The zero durations mean "no limit".
struct HttpClientSettings {
  std::chrono::milliseconds connect_timeout{0};
  // Period of TCP keep-alive probes; zero sends none.
  std::chrono::milliseconds tcp_keepalive{0};
  std::chrono::milliseconds tls_handshake_timeout{0};
  // Once the request starts to go out, an exchange during which no byte
  // moves either way for this long ends with the error "no answer from the
  // server for <n> s" (or, once the answer has begun, "the answer stalled:
  // nothing from the server for <n> s").
  std::chrono::milliseconds stall_timeout{0};
  std::chrono::milliseconds idle_connection_timeout{0};
  std::chrono::milliseconds expect_continue_timeout{0};
  // Idle connections kept for reuse, all hosts together. Zero or less keeps
  // none: every request opens a connection of its own.
  int max_idle_connections = 100;
  bool http2 = true;
  // Extra trusted root certificates in PEM form, on top of the system ones.
  std::vector<std::string> extra_root_certificates_pem;
  // Take proxies from HTTPS_PROXY/https_proxy, HTTP_PROXY/http_proxy and
  // NO_PROXY/no_proxy. Loopback addresses are never proxied.
  bool proxy_from_environment = true;
  // Reads an environment variable; tests replace it. Empty: the process
  // environment.
  std::function<std::optional<std::string>(const std::string&)> getenv;
};

std::shared_ptr<HttpClient> NewCurlHttpClient(HttpClientSettings settings);

// The shared default client: default settings, no overall time limit.
std::shared_ptr<HttpClient> DefaultHttpClient();

}  // namespace sdk

namespace sdk::internal {

// A non-empty HTTP token (RFC 9110): what a method or a header name must be.
bool IsHttpToken(std::string_view s);
// True when s holds CR, LF or NUL, which could split a header line.
bool HasLineBreakOrNul(std::string_view s);

// The standard reason phrase of an HTTP status code, "" when unknown.
std::string_view StatusText(int code);

}  // namespace sdk::internal
