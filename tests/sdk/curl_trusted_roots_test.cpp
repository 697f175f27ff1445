// The transport's trusted roots: read into one pool at a client's first TLS
// connection and lent to every later one; a place that cannot be read fails
// the connection with libcurl's own words, and a reading that ran out of
// memory is never kept as a pool with fewer roots.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/curl_memory.h"
#include "sdk/core/curl_trusted_roots.h"
#include "sdk/core/http.h"
#include "sdk/core/tls_library.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_server.h"

namespace sdk::internal {
namespace {

using namespace std::chrono_literals;
using kv::test::TempDir;
using kv::test::TestCertificates;
using kv::test::TlsServer;
using Mode = FailingCurlAllocations::Mode;
using Library = FailingCurlAllocations::Library;

constexpr auto kHangGuard = 60s;

struct CtxFree {
  void operator()(SSL_CTX* ctx) const noexcept { SSL_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<SSL_CTX, CtxFree>;

Ctx NewCtx() { return Ctx(SSL_CTX_new(TLS_client_method())); }

// The store a context verifies servers with, and how many roots it holds.
X509_STORE* VerifyStore(SSL_CTX* ctx) {
  X509_STORE* store = nullptr;
  SSL_CTX_get0_verify_cert_store(ctx, &store);
  return store;
}
int RootsIn(X509_STORE* store) { return store ? sk_X509_OBJECT_num(X509_STORE_get0_objects(store)) : -1; }

class TrustedRootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!certs_.ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
    ASSERT_EQ(StartTlsLibrary(), std::nullopt);
    // The "system" bundle holds the test root; the server's certificate is
    // the extra root.
    bundle_ = dir_.Write("bundle.pem", certs_.Read("ca.pem"));
    extra_ = {certs_.Read("server.pem")};
  }

  TestCertificates certs_;
  TempDir dir_{"kv-roots"};
  std::string bundle_;
  std::vector<std::string> extra_;
};

// Every context gets the one pool, read at the first: the bundle can be
// gone by the second.
TEST_F(TrustedRootsTest, ThePoolIsReadOnceAndLentToEveryConnection) {
  TrustedRoots roots(extra_, {bundle_, ""});
  EXPECT_EQ(roots.Readings(), 0);
  std::vector<Ctx> contexts;
  for (int i = 0; i < 4; ++i) {
    contexts.push_back(NewCtx());
    ASSERT_NE(contexts.back(), nullptr);
    ASSERT_EQ(roots.LendTo(contexts.back().get()), std::nullopt);
    if (i == 0) {
      ASSERT_EQ(std::remove(bundle_.c_str()), 0);
    }
  }
  EXPECT_EQ(roots.Readings(), 1);
  X509_STORE* pool = VerifyStore(contexts.front().get());
  EXPECT_EQ(RootsIn(pool), 2);
  for (const auto& ctx : contexts) EXPECT_EQ(VerifyStore(ctx.get()), pool);
}

// A bundle that cannot be read, or holds no certificate, fails each
// connection with libcurl's words, as when libcurl read it itself; nothing
// is kept, so the bundle once mended is read by the next.
TEST_F(TrustedRootsTest, ABundleThatCannotBeReadFailsWithLibcurlsWordsAndIsReadAgain) {
  const std::string missing = dir_.path() + "/missing.pem";
  const std::string empty = dir_.Write("empty.pem", "no certificate here\n");
  for (const std::string& place : {missing, empty}) {
    SCOPED_TRACE(place);
    TrustedRoots roots(extra_, {place, ""});
    for (int attempt = 0; attempt < 2; ++attempt) {
      Ctx ctx = NewCtx();
      const Status problem = roots.LendTo(ctx.get());
      ASSERT_TRUE(problem);
      EXPECT_EQ(problem->Text(), "error setting certificate file: " + place);
      EXPECT_FALSE(problem->IsOutOfMemory());
    }
    dir_.Write(place.substr(dir_.path().size() + 1), certs_.Read("ca.pem"));
    Ctx ctx = NewCtx();
    ASSERT_EQ(roots.LendTo(ctx.get()), std::nullopt);
    EXPECT_EQ(RootsIn(VerifyStore(ctx.get())), 2);
    EXPECT_EQ(roots.Readings(), 1);
  }
}

// The pool read with the TLS library's allocations failing, once each and
// every one from then on: the reading gives the whole pool or says out of
// memory, and one that said so is read again whole by the next connection.
// The small bundle first, each allocation in turn; then the system's own
// bundle, some hundred thousand allocations, at a stride.
TEST_F(TrustedRootsTest, APoolReadWithoutTheMemoryItNeedsIsNeverTakenWithFewerRoots) {
  const SystemRoots system = LibcurlSystemRoots();
  const struct {
    const char* name;
    SystemRoots places;
    size_t stride_once;
    size_t stride_from_then_on;
  } bundles[] = {{"test bundle", {bundle_, ""}, 3, 25}, {"system bundle", system, 24989, 74999}};
  for (const auto& bundle : bundles) {
    SCOPED_TRACE(bundle.name);
    if (bundle.places.file.empty()) continue;
    size_t whole = 0;
    int all = 0;
    {
      TrustedRoots roots(extra_, bundle.places);
      Ctx ctx = NewCtx();
      FailingCurlAllocations counting(0, Mode::kOnce, Library::kTls);
      ASSERT_EQ(roots.LendTo(ctx.get()), std::nullopt);
      whole = counting.Asked();
      all = RootsIn(VerifyStore(ctx.get()));
    }
    std::cout << bundle.name << ": reading the pool asks for " << whole << " allocations, " << all << " roots\n";
    ASSERT_GT(all, 1);
    for (const auto& [mode, stride] :
         {std::pair{Mode::kOnce, bundle.stride_once}, std::pair{Mode::kFromThenOn, bundle.stride_from_then_on}}) {
      size_t failures = 0;
      for (size_t nth = 1; nth <= whole; nth += stride) {
        SCOPED_TRACE((mode == Mode::kOnce ? "once: " : "from then on: ") + std::to_string(nth));
        TrustedRoots roots(extra_, bundle.places);
        Ctx ctx = NewCtx();
        Status problem;
        {
          FailingCurlAllocations failing(nth, mode, Library::kTls);
          problem = roots.LendTo(ctx.get());
        }
        if (problem) {
          ++failures;
          EXPECT_TRUE(problem->IsOutOfMemory()) << problem->Text();
          EXPECT_EQ(VerifyStore(ctx.get()), nullptr);
          ASSERT_EQ(roots.LendTo(ctx.get()), std::nullopt);
        }
        EXPECT_EQ(RootsIn(VerifyStore(ctx.get())), all);
      }
      EXPECT_GT(failures, 0u);
    }
  }
}

// A client over TLS, each call on a connection of its own (the server
// closes each after its answer): the first call reads the pool, the system's
// bundle among it, and the others only verify with it. Counted in the TLS
// library's allocations: reading the system's bundle takes well over a
// hundred thousand; a connection without it, a few thousand.
TEST(TrustedRootsClientTest, TheRootsAreReadOnceForEveryConnectionOfAClient) {
  TestCertificates certs;
  if (!certs.ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
  TlsServer server(certs, TlsServer::Protocol::kHttp1);
  ASSERT_NE(server.Port(), 0);
  HttpClientSettings settings;
  settings.proxy_from_environment = false;
  settings.extra_root_certificates_pem = {certs.Read("ca.pem")};
  auto pending = std::async(std::launch::async, [&] {
    std::shared_ptr<HttpClient> client = NewCurlHttpClient(settings);
    std::vector<size_t> asked;
    for (int i = 0; i < 6; ++i) {
      HttpRequest req;
      req.Method = i % 2 ? "PUT" : "GET";
      req.URL = server.BaseURL() + "/api/v2/tasks/t1";
      req.Ctx = Context::Background();
      FailingCurlAllocations counting(0, Mode::kOnce, Library::kTls);
      auto resp = client->Do(req);
      EXPECT_TRUE(resp) << resp.error().Text();
      if (resp) {
        EXPECT_EQ(resp->Body, TlsServer::kBody);
      }
      asked.push_back(counting.Asked());
    }
    return asked;
  });
  ASSERT_EQ(pending.wait_for(kHangGuard), std::future_status::ready);
  const std::vector<size_t> asked = pending.get();
  for (size_t i = 0; i < asked.size(); ++i) std::cout << "call " << i << ": " << asked[i] << " TLS allocations\n";
  for (size_t i = 1; i < asked.size(); ++i) EXPECT_LT(asked[i] * 10, asked[0]) << "call " << i;
}

}  // namespace
}  // namespace sdk::internal
