// The start of the transport's libraries with their allocations failing on
// purpose, each in a fresh process: the TLS library goes on from a failure
// in its own start without what it could not make (a lock among them) and
// crashes in the first handshake after it. A start in which one allocation
// failed leaves the libraries unused: every call is out of memory, before
// anything is sent, and no process ends by a signal. This program never
// starts the libraries itself, so that each child forked from it starts
// them afresh; its TLS server runs in a process of its own.
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "sdk/core/curl_memory.h"
#include "sdk/core/http.h"
#include "sdk/core/tls_library.h"
#include "tests/support/child_run.h"
#include "tests/support/tls_server.h"

namespace sdk::internal {
namespace {

using kv::test::TestCertificates;
using kv::test::TlsServer;
using Mode = FailingCurlAllocations::Mode;
using Library = FailingCurlAllocations::Library;
using Start = FailingCurlAllocations::Start;

// A TLS server over HTTP/2 in a child process, until it is destroyed.
class ServerProcess {
 public:
  explicit ServerProcess(const TestCertificates& certs) {
    int port_pipe[2];
    int stop_pipe[2];
    if (pipe(port_pipe) != 0) return;
    if (pipe(stop_pipe) != 0) {
      close(port_pipe[0]);
      close(port_pipe[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(port_pipe[0]);
      close(stop_pipe[1]);
      {
        const TlsServer server(certs, TlsServer::Protocol::kHttp2);
        const int port = server.Port();
        if (write(port_pipe[1], &port, sizeof port) != sizeof port) _exit(1);
        char end = 0;
        [[maybe_unused]] const ssize_t stopped = read(stop_pipe[0], &end, 1);  // until the parent closes its end
      }
      _exit(0);
    }
    close(port_pipe[1]);
    close(stop_pipe[0]);
    stop_ = stop_pipe[1];
    if (pid_ < 0 || read(port_pipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(port_pipe[0]);
  }
  ~ServerProcess() {
    if (stop_ >= 0) close(stop_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  int port_ = 0;
};

// In a fresh child: the libraries started with their allocations failing
// as planned (`nth` 0: none); then the TLS library used as a program that
// uses it besides the sdk does, when the sdk says it started (random bytes
// and a context, as the first handshake makes them); then a call to `url`
// that trusts `ca`. "<allocations of the start> <the library's use> <the
// call's end>": the use "usable" or what the sdk said, the call's end
// "200", "out of memory" or "error: <text>"; "child failed" for a child
// that died.
std::string StartAndCall(std::size_t nth, Mode mode, const std::string& url, const std::string& ca) {
  const auto work = [&] {
    std::size_t asked = 0;
    {
      FailingCurlAllocations failing(nth, mode, Library::kAll, Start::kUnderThePlan);
      StartTransportLibraries();
      asked = failing.Asked();
    }
    std::string use = "usable";
    if (const Status unusable = StartTlsLibrary()) {
      use = unusable->IsOutOfMemory() ? "out of memory" : unusable->Text();
    } else {
      SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
      if (RAND_status() != 1 || ctx == nullptr) use = "unusable";
      SSL_CTX_free(ctx);
    }
    HttpClientSettings settings;
    settings.getenv = [](const std::string&) { return std::nullopt; };
    settings.extra_root_certificates_pem = {ca};
    HttpRequest req;
    req.Method = "GET";
    req.URL = url;
    req.Ctx = Context::Background();
    const auto resp = NewCurlHttpClient(settings)->Do(req);
    const std::string end = resp                            ? std::to_string(resp->StatusCode)
                            : resp.error().IsOutOfMemory() ? "out of memory"
                                                            : "error: " + resp.error().Text();
    return std::to_string(asked) + " " + use + " " + end;
  };
  return kv::test::RunInChild([] { return true; }, work).value_or("not prepared");
}

TEST(TlsStart, AnAllocationThatFailsInTheLibrariesStartLeavesThemUnused) {
  TestCertificates certs;
  if (!certs.ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
  const ServerProcess server(certs);
  ASSERT_NE(server.Port(), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/api/v2/tasks";
  const std::string ca = certs.Read("ca.pem");

  const std::string clean = StartAndCall(0, Mode::kOnce, url, ca);
  const std::size_t whole = std::stoul(clean);
  ASSERT_EQ(clean, std::to_string(whole) + " usable 200");
  ASSERT_GT(whole, 100u);
  std::cout << "the libraries' start asks for " << whole << " allocations\n";
  // A fresh process for each costs about 10 ms with the sanitizers: one
  // allocation failing once at a stride of 7 (the TLS library's start has
  // runs of some 50 allocations in a row whose failure crashed the first
  // handshake after it), and every one from it on at a stride of 50.
  for (std::size_t nth = 1; nth <= whole; nth += 7) {
    for (const Mode mode : {Mode::kOnce, Mode::kFromThenOn}) {
      if (mode == Mode::kFromThenOn && nth % 50 >= 7) continue;
      SCOPED_TRACE((mode == Mode::kOnce ? "only allocation " : "every allocation from ") + std::to_string(nth));
      const std::string ended = StartAndCall(nth, mode, url, ca);
      EXPECT_TRUE(ended.ends_with(" out of memory out of memory")) << ended;
    }
  }
}

}  // namespace
}  // namespace sdk::internal
