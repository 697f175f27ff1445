// The allocations of libcurl and of the libraries under it (the TLS and the
// HTTP/2 library) made to fail on purpose (FailingCurlAllocations, through
// the memory functions the sdk gives them): the transport, the address
// reader, the proxy check and the extra roots tell memory that ran out as
// "out of memory", which IsOutOfMemory tells, never as the bound on headers,
// a wrong address, a missing URL, a failed set-up, a certificate or fewer
// roots; and a header that really passes libcurl's own limits is still
// told as the bound on headers.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/core/curl_address.h"
#include "sdk/core/curl_extra_roots.h"
#include "sdk/core/curl_memory.h"
#include "sdk/core/curl_proxy_check.h"
#include "sdk/core/http.h"
#include "sdk/core/tls_library.h"
#include "sdk/core/url.h"
#include "tests/fake/raw_server.h"
#include "tests/support/tls_server.h"

namespace sdk::internal {
namespace {

using namespace std::chrono_literals;
using Mode = FailingCurlAllocations::Mode;
using Library = FailingCurlAllocations::Library;
using kv::test::TestCertificates;
using kv::test::TlsServer;

// Only a guard against a hang, far past what a call takes.
constexpr auto kHangGuard = 60s;

// Settings that never look at the process environment, with a stall bound:
// a transfer that went wrong and waits would end on it (and fail the test
// with its text) before the guard.
// With a proxy, http addresses go through it (HTTP_PROXY).
HttpClientSettings IsolatedSettings(const std::string& http_proxy = "") {
  HttpClientSettings settings;
  settings.getenv = [http_proxy](const std::string& name) -> std::optional<std::string> {
    if (name == "HTTP_PROXY" && !http_proxy.empty()) return http_proxy;
    return std::nullopt;
  };
  settings.stall_timeout = 20s;
  return settings;
}

std::string Described(Mode mode, size_t nth) {
  return (mode == Mode::kOnce ? "only allocation " : "every allocation from ") + std::to_string(nth);
}

// One call on a client of its own, with libcurl's allocations failing as
// planned on the thread that makes it.
struct Outcome {
  std::optional<Expected<HttpResponse>> result;  // none: the call hung
  size_t asked = 0;                              // libcurl's allocations the call asked for
  bool failed = false;                           // whether one of them was made to fail
};

Outcome CallWith(const HttpClientSettings& settings, const HttpRequest& req, size_t nth, Mode mode,
                 Library library = Library::kAll) {
  auto pending = std::async(std::launch::async, [&] {
    std::shared_ptr<HttpClient> client = NewCurlHttpClient(settings);
    FailingCurlAllocations failing(nth, mode, library);
    Outcome outcome{.result = client->Do(req)};
    outcome.asked = failing.Asked();
    outcome.failed = failing.Failed();
    return outcome;
  });
  if (pending.wait_for(kHangGuard) != std::future_status::ready) {
    ADD_FAILURE() << "the call did not end within " << kHangGuard.count() << " s";
    std::abort();  // the call holds references into this frame
  }
  return pending.get();
}

Outcome Call(const HttpRequest& req, size_t nth, Mode mode, const std::string& http_proxy = "") {
  return CallWith(IsolatedSettings(http_proxy), req, nth, mode);
}

// Whether a call to the TLS test server at url failed: it succeeded with the
// server's body, or failed as exactly out of memory.
bool FailedAsOutOfMemory(const Outcome& outcome, const std::string& url) {
  const Expected<HttpResponse>& resp = *outcome.result;
  if (resp) {
    EXPECT_EQ(resp->Body, TlsServer::kBody);
    return false;
  }
  EXPECT_EQ(resp.error().Text(), "GET \"" + url + "\": out of memory");
  EXPECT_TRUE(resp.error().IsOutOfMemory());
  return true;
}

HttpRequest Request(const std::string& method, const std::string& url, std::optional<std::string> body = {}) {
  HttpRequest req;
  req.Method = method;
  req.URL = url;
  req.Body = std::move(body);
  req.Header.Add("Accept", "application/json");
  req.Header.Add("Authorization", "Bearer t");
  req.Ctx = Context::Background();
  return req;
}

// For each allocation libcurl asks for in a whole call (counted first), the
// call again with that one failing, then with every one from it on: the
// call succeeds (libcurl got along without it, or it came after the
// call's result) or fails as out of memory, never in other words. A server
// of its own for each call: a call that failed before sending leaves no
// answer behind for the next.
TEST(CurlAllocations, EveryFailingAllocationOfACallEndsItAsOutOfMemory) {
  const kvtest::HeaderList json{{"Content-Type", "application/json"}, {"X-Request-Id", "r1"}};
  const std::string answer = kvtest::Answer(200, "OK", json, R"({"id":"t1"})");
  const struct {
    std::string method;
    std::optional<std::string> body;
  } shapes[] = {{"GET", std::nullopt}, {"PATCH", R"({"name":"n"})"}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.method);
    size_t whole = 0;
    {
      kvtest::RawServer server;
      ASSERT_TRUE(server.Start());
      server.Enqueue(answer);
      const Outcome complete =
          Call(Request(shape.method, server.BaseURL() + "/api/v2/tasks/t1", shape.body), 0, Mode::kOnce);
      ASSERT_TRUE(*complete.result) << complete.result->error().Text();
      whole = complete.asked;
    }
    ASSERT_GT(whole, 10u);
    std::cout << shape.method << ": libcurl asks for " << whole << " allocations in a call\n";
    for (const Mode mode : {Mode::kOnce, Mode::kFromThenOn}) {
      size_t failures = 0;
      for (size_t nth = 1; nth <= whole; ++nth) {
        SCOPED_TRACE(Described(mode, nth));
        kvtest::RawServer server;
        ASSERT_TRUE(server.Start());
        server.Enqueue(answer);
        const std::string url = server.BaseURL() + "/api/v2/tasks/t1";
        const Outcome outcome = Call(Request(shape.method, url, shape.body), nth, mode);
        const Expected<HttpResponse>& resp = *outcome.result;
        // A call that asked for fewer this time (none failed) succeeds.
        if (resp || !outcome.failed) {
          ASSERT_TRUE(resp) << resp.error().Text();
          EXPECT_EQ(resp->StatusCode, 200);
          EXPECT_EQ(resp->Body, R"({"id":"t1"})");
          continue;
        }
        ++failures;
        EXPECT_EQ(resp.error().Text(), shape.method + " \"" + url + "\": out of memory");
        EXPECT_TRUE(resp.error().IsOutOfMemory()) << resp.error().Text();
      }
      std::cout << shape.method << ", " << (mode == Mode::kOnce ? "once" : "from then on") << ": " << failures << " of "
                << whole << " calls failed\n";
      EXPECT_GT(failures, 0u);
    }
  }
}

// libcurl 7.88 goes on past some of its allocations that failed (the copy
// of the address's query among them) and ends the transfer without an
// error, after it sent another request than the one asked for. With each of
// libcurl's allocations in a call failing in turn, the server (or the proxy
// in front of it) receives the request asked for or nothing, and a call
// fails as out of memory, or succeeds only when none failed before its
// result: the last few allocations are the handle's reset once the answer
// is read, whose failure only keeps the handle from the next call.
TEST(CurlAllocations, NoCallSucceedsOnceAnAllocationFailedAndNoneSendsAnotherRequest) {
  const kvtest::HeaderList json{{"Content-Type", "application/json"}};
  const std::string answer = kvtest::Answer(200, "OK", json, R"({"id":"t1"})");
  const struct {
    std::string name;
    std::string method;
    std::string origin;  // empty: the server's own address
    std::string path;
    std::optional<std::string> body;
    bool through_proxy;
  } shapes[] = {
      {"a GET with a query", "GET", "", "/api/v2/pools?name=cont1&type=primary", std::nullopt, false},
      {"a PUT with a query and a body", "PUT", "", "/api/v2/tasks/abc/action/run?force=true&x=1", R"({"a":1})", false},
      {"a GET through an HTTP proxy", "GET", "http://api.example:8080", "/api/v2/pools?name=cont1&type=primary",
       std::nullopt, true},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // What reaches the server for the call: the target as on the request
    // line (the whole address when it goes to a proxy).
    const auto run = [&](size_t nth, std::string& target) {
      kvtest::RawServer server;
      EXPECT_TRUE(server.Start());
      server.Enqueue(answer);
      const std::string origin = shape.origin.empty() ? server.BaseURL() : shape.origin;
      const std::string url = origin + shape.path;
      target = shape.through_proxy ? url : shape.path;
      const Outcome outcome =
          Call(Request(shape.method, url, shape.body), nth, Mode::kOnce, shape.through_proxy ? server.BaseURL() : "");
      server.Stop();
      for (const kvtest::CapturedRequest& received : server.Requests()) {
        EXPECT_EQ(received.method + " " + received.target, shape.method + " " + target);
        EXPECT_EQ(received.body, shape.body.value_or(""));
      }
      return std::make_pair(outcome, server.RequestCount());
    };
    std::string target;
    const auto [complete, sent] = run(0, target);
    ASSERT_TRUE(*complete.result) << complete.result->error().Text();
    ASSERT_EQ(sent, 1u);
    const size_t whole = complete.asked;
    ASSERT_GT(whole, 10u);
    constexpr size_t kResetAllocations = 8;  // at most, with room
    size_t failures = 0;
    std::optional<size_t> last_failure;
    for (size_t nth = 1; nth <= whole; ++nth) {
      SCOPED_TRACE(Described(Mode::kOnce, nth));
      const auto [outcome, received] = run(nth, target);
      const Expected<HttpResponse>& resp = *outcome.result;
      if (resp) {
        EXPECT_EQ(received, 1u);
        EXPECT_EQ(resp->Body, R"({"id":"t1"})");
        continue;
      }
      ++failures;
      last_failure = nth;
      EXPECT_TRUE(outcome.failed) << resp.error().Text();
      EXPECT_TRUE(resp.error().IsOutOfMemory()) << resp.error().Text();
    }
    std::cout << shape.name << ": " << failures << " of " << whole << " calls failed\n";
    // Every call with an allocation failing before the reset failed.
    ASSERT_TRUE(last_failure);
    EXPECT_EQ(failures, *last_failure) << "a call succeeded after one of libcurl's allocations failed";
    EXPECT_GE(*last_failure + kResetAllocations, whole);
  }
}

// libcurl 7.88 ends a header line past its own 100 KiB with the code and the
// words of a failed allocation; with none failed it is the bound on headers,
// as a whole head past 1 MiB is.
TEST(CurlAllocations, AHeaderLinePastLibcurlsOwnLimitIsStillTheBoundOnHeaders) {
  const std::string too_large = "the answer's headers are larger than 1 MiB";
  // A chunked answer whose body "{}" ends with one trailer line.
  std::string with_trailer = kvtest::ChunkedAnswer(200, "OK", {}, {"{}"});
  ASSERT_TRUE(with_trailer.ends_with("0\r\n\r\n"));
  with_trailer.resize(with_trailer.size() - 2);
  with_trailer += "X-Trailer: " + std::string(150'000, 't') + "\r\n\r\n";
  const struct {
    std::string name;
    std::string sent;
  } cases[] = {
      {"a header line of 150,000 bytes", kvtest::Answer(200, "OK", {{"X-Long", std::string(150'000, 'h')}}, "{}")},
      {"a trailer line of 150,000 bytes", with_trailer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::RawServer server;
    ASSERT_TRUE(server.Start());
    server.Enqueue(c.sent);
    const std::string url = server.BaseURL() + "/head";
    const Outcome outcome = Call(Request("GET", url), 0, Mode::kOnce);
    const Expected<HttpResponse>& resp = *outcome.result;
    ASSERT_FALSE(resp) << resp->Status;
    EXPECT_EQ(resp.error().Text(), "GET \"" + url + "\": " + too_large);
    EXPECT_FALSE(resp.error().IsOutOfMemory());
  }
}

// The address reader, and the check of a server address made with it: a
// part libcurl could not copy is memory that ran out, never a scheme that
// is not http or https, nor libcurl's "A memory function failed". libcurl
// 7.88 gives the code of a failed allocation also for an international host
// name it cannot convert: that stays the name's fault unless an allocation
// failed.
TEST(CurlAllocations, AnAddressReadWithoutTheMemoryItNeedsIsOutOfMemory) {
  const struct {
    std::string address;
    std::string error;  // without failures; empty: read
  } cases[] = {
      {"http://ann:pw@127.0.0.1:8750/api/v2/tasks?name=n", ""},
      {"http://\u00fcn\u00efcode:8080/api/v2/tasks", "host name libcurl cannot convert to ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    size_t whole = 0;
    {
      FailingCurlAllocations counting(0);
      const auto read = ReadAddress(c.address);
      EXPECT_EQ(read ? "" : read.error().Text(), c.error);
      EXPECT_FALSE(!read && read.error().IsOutOfMemory());
      whole = counting.Asked();
    }
    ASSERT_GT(whole, 3u);
    const std::string server = c.address.substr(0, c.address.find("/api"));
    for (const Mode mode : {Mode::kOnce, Mode::kFromThenOn}) {
      size_t failures = 0;
      for (size_t nth = 1; nth <= whole; ++nth) {
        SCOPED_TRACE(Described(mode, nth));
        {
          FailingCurlAllocations failing(nth, mode);
          const auto read = ReadAddress(c.address);
          EXPECT_TRUE(failing.Failed());
          if (!read) {
            ++failures;
            EXPECT_EQ(read.error().Text(), "out of memory");
            EXPECT_TRUE(read.error().IsOutOfMemory());
          } else {
            EXPECT_EQ(read->origin.scheme, "http");
            EXPECT_EQ(read->origin.host, "127.0.0.1");
            EXPECT_EQ(read->origin.port, 8750);
          }
        }
        FailingCurlAllocations failing(nth, mode);
        if (const Status refused = CheckSendableAddress(server); refused && failing.Failed()) {
          EXPECT_EQ(refused->Text(), "parse \"" + Redacted(server) + "\": out of memory");
          EXPECT_TRUE(refused->IsOutOfMemory());
        }
      }
      EXPECT_GT(failures, 0u);
    }
  }
}

// The proxy check reads the proxy's user name and password with libcurl: a
// part it could not copy is memory that ran out, never a password that
// "cannot be read".
TEST(CurlAllocations, AProxyCheckedWithoutTheMemoryItNeedsIsOutOfMemory) {
  const std::string proxy = "http://user:secret@proxy.example:3128";
  size_t whole = 0;
  {
    FailingCurlAllocations counting(0);
    ASSERT_EQ(UnusableProxy(proxy), std::nullopt);
    whole = counting.Asked();
  }
  ASSERT_GT(whole, 3u);
  for (const Mode mode : {Mode::kOnce, Mode::kFromThenOn}) {
    size_t failures = 0;
    for (size_t nth = 1; nth <= whole; ++nth) {
      SCOPED_TRACE(Described(mode, nth));
      FailingCurlAllocations failing(nth, mode);
      const std::optional<Error> why = UnusableProxy(proxy);
      if (!why) continue;
      ++failures;
      EXPECT_EQ(why->Text(), "out of memory");
      EXPECT_TRUE(why->IsOutOfMemory());
    }
    EXPECT_GT(failures, 0u);
  }
}

// A call over TLS and HTTP/2 with the allocations of the TLS library, then
// of the HTTP/2 library, failing in turn: it succeeds or fails as out of
// memory, never as a certificate, handshake or connection problem, nor as
// the bound on headers (the TLS library's first allocations in a call make
// its context, which libcurl reports with the code of a failed
// allocation). A client's first call reads the system's roots into the
// pool its connections verify with, a few hundred thousand allocations:
// the first ones are failed each in turn (the context, the start of the
// roots), those after them at a stride, and all of the HTTP/2 library's.
TEST(CurlAllocations, TheTlsAndHttp2LibrariesRunningOutEndTheCallAsOutOfMemory) {
  TestCertificates certs;
  if (!certs.ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
  TlsServer server(certs, TlsServer::Protocol::kHttp2);
  ASSERT_NE(server.Port(), 0);
  HttpClientSettings settings = IsolatedSettings();
  settings.extra_root_certificates_pem = {certs.Read("ca.pem")};
  const std::string url = server.BaseURL() + "/api/v2/tasks/t1";
  const struct {
    const char* name;
    Library library;
    size_t each_up_to;  // every one up to it, then at the stride
    size_t stride;
  } libraries[] = {{"the TLS library", Library::kTls, 30, 25000}, {"the HTTP/2 library", Library::kHttp2, 0, 1}};
  for (const auto& lib : libraries) {
    SCOPED_TRACE(lib.name);
    const Outcome complete = CallWith(settings, Request("GET", url), 0, Mode::kOnce, lib.library);
    ASSERT_TRUE(*complete.result) << complete.result->error().Text();
    ASSERT_EQ((*complete.result)->Proto, "HTTP/2");
    const size_t whole = complete.asked;
    ASSERT_GT(whole, 5u);
    std::cout << lib.name << " asks for " << whole << " allocations in a call\n";
    size_t failures = 0;
    for (size_t nth = 1; nth <= whole; nth += nth < lib.each_up_to ? 1 : lib.stride) {
      for (const Mode mode : {Mode::kOnce, Mode::kFromThenOn}) {
        SCOPED_TRACE(Described(mode, nth));
        const Outcome outcome = CallWith(settings, Request("GET", url), nth, mode, lib.library);
        if (FailedAsOutOfMemory(outcome, url)) ++failures;
      }
    }
    std::cout << lib.name << ": " << failures << " calls failed\n";
    EXPECT_GT(failures, 0u);
  }
}

// The TLS library's allocations at the end of a call over TLS, over
// HTTP/1.1 and HTTP/2, each failing once: the end of the handshake, then
// the writes of the request and the reads of the answer (the library takes
// a buffer for its records each time it reads after it gave the last one
// back). A read whose buffer could not be had leaves libcurl waiting on a
// socket whose bytes the library already took; the call must end at once as
// out of memory all the same, never at a bound: the stall and handshake
// bounds are set far past the guard, so a call that waited for them fails
// the test.
TEST(CurlAllocations, TheTlsLibraryRunningOutAtTheEndOfACallEndsItAtOnce) {
  TestCertificates certs;
  if (!certs.ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
  // The request goes out some 80 to 100 of the library's allocations before
  // the end of a call, in either protocol: the tail takes in the end of the
  // handshake too.
  constexpr size_t kTail = 120;
  HttpClientSettings settings = IsolatedSettings();
  settings.stall_timeout = 1h;
  settings.tls_handshake_timeout = 1h;
  settings.extra_root_certificates_pem = {certs.Read("ca.pem")};
  for (const auto protocol : {TlsServer::Protocol::kHttp1, TlsServer::Protocol::kHttp2}) {
    const bool http2 = protocol == TlsServer::Protocol::kHttp2;
    SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
    TlsServer server(certs, protocol);
    ASSERT_NE(server.Port(), 0);
    const std::string url = server.BaseURL() + "/api/v2/tasks/t1";
    const Outcome complete = CallWith(settings, Request("GET", url), 0, Mode::kOnce, Library::kTls);
    ASSERT_TRUE(*complete.result) << complete.result->error().Text();
    ASSERT_EQ((*complete.result)->Proto, http2 ? "HTTP/2" : "HTTP/1.1");
    const size_t whole = complete.asked;
    ASSERT_GT(whole, kTail);
    size_t failures = 0;
    // A few past the end too: a call may ask for a few more than another.
    for (size_t nth = whole - kTail; nth <= whole + 5; ++nth) {
      SCOPED_TRACE(Described(Mode::kOnce, nth));
      const Outcome outcome = CallWith(settings, Request("GET", url), nth, Mode::kOnce, Library::kTls);
      if (FailedAsOutOfMemory(outcome, url)) ++failures;
    }
    std::cout << (http2 ? "HTTP/2" : "HTTP/1.1") << ": the TLS library asks for " << whole
              << " allocations in a call; " << failures << " calls of the tail's failed\n";
    EXPECT_GT(failures, 0u);
  }
}

// The extra roots read with each of the TLS library's allocations failing
// in turn: every certificate is read, or the reading throws
// std::bad_alloc; a text read without the memory it needed is never taken
// for one with fewer certificates.
TEST(CurlAllocations, ExtraRootsReadWithoutTheMemoryTheyNeedAreNeverFewer) {
  TestCertificates certs;
  if (!certs.ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
  const std::vector<std::string> pems = {"not a certificate", certs.Read("ca.pem") + certs.Read("server.pem")};
  // The certificates read, as AddTo puts them in an empty store. The TLS
  // library is started through the sdk before this test's own use.
  ASSERT_EQ(StartTlsLibrary(), std::nullopt);
  const auto count = [&](const ExtraRoots& roots) {
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    roots.AddTo(store.get());
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get()));
  };
  size_t whole = 0;
  int all = 0;
  {
    std::unique_ptr<ExtraRoots> roots;
    {
      FailingCurlAllocations counting(0, Mode::kOnce, Library::kTls);
      roots = std::make_unique<ExtraRoots>(pems);
      whole = counting.Asked();
    }
    all = count(*roots);
  }
  ASSERT_EQ(all, 2);
  std::cout << "reading the roots asks for " << whole << " allocations\n";
  ASSERT_GT(whole, 10u);
  // Some 4,000 allocations, a few ms each with the sanitizers: failing once
  // at a stride of 3, and every one from then on at a stride of 25.
  for (const auto& [mode, stride] : {std::pair{Mode::kOnce, 3}, std::pair{Mode::kFromThenOn, 25}}) {
    size_t failures = 0;
    for (size_t nth = 1; nth <= whole; nth += stride) {
      SCOPED_TRACE(Described(mode, nth));
      std::unique_ptr<ExtraRoots> roots;
      {
        FailingCurlAllocations failing(nth, mode, Library::kTls);
        try {
          roots = std::make_unique<ExtraRoots>(pems);
        } catch (const std::bad_alloc&) {
          ++failures;
        }
      }
      if (roots) {
        EXPECT_EQ(count(*roots), all);
      }
    }
    EXPECT_GT(failures, 0u);
  }
}

}  // namespace
}  // namespace sdk::internal
