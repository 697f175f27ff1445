// Writes the socket refuses for now (EAGAIN, EINTR), one at a time at each
// write of a client's calls: every call ends at once, never at the stall
// bound, as a success or as a failure of its own; the server never gets a
// request other than the one sent; and the client's next call succeeds.
// Over HTTP/1.1 with kept connections and over HTTP/2 with TLS, against the
// simulated server; over HTTP/2 also with each answer's stream ended in a
// frame of its own a moment after the rest, as a front that passes answers
// on as they come ends them (nginx): libcurl's HTTP/2 layer, after the
// write of a request's body frame was refused, then reads the first part
// of the answer and never the frame that ends it, and the transport stops
// the call at once. (scripts/failing-sendto.sh runs kv through nginx.)
//
// The test program stands in for the C library's send(), which libcurl
// writes to its sockets with: a call on the thread that planned it fails
// as planned, every other goes on to the C library (the simulated server's
// threads write through it too).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/sdk/sim_wires.h"

namespace {

// The plan of the calling thread: the `fail_at`-th call of send() from the
// plan's making fails with `error`; 0: none does, they are counted.
thread_local bool planned = false;
thread_local std::size_t sends = 0;
thread_local std::size_t fail_at = 0;
thread_local int error = 0;

class RefusedSend {
 public:
  RefusedSend(std::size_t nth, int err) {
    planned = true;
    sends = 0;
    fail_at = nth;
    error = err;
  }
  ~RefusedSend() { planned = false; }
  RefusedSend(const RefusedSend&) = delete;
  RefusedSend& operator=(const RefusedSend&) = delete;
  std::size_t Sends() const { return sends; }
};

}  // namespace

extern "C" ssize_t send(int fd, const void* buffer, size_t length, int flags) {
  using Send = ssize_t (*)(int, const void*, size_t, int);
  static const Send next = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "send"));
  if (planned && ++sends == fail_at) {
    errno = error;
    return -1;
  }
  return next(fd, buffer, length, flags);
}

namespace sdk::test {
namespace {

constexpr std::string_view kStalled = "nothing from the server for";

struct Server {
  const char* name;
  Wire wire;
  bool end_streams_apart;
};

class RefusedWrites : public ::testing::TestWithParam<Server> {};

// A client's calls as kv's cp makes them: a GET, two changing calls with a
// body, a GET, on a new client (the TLS handshake's writes among them).
// Each write in turn is refused once, with each error.
TEST_P(RefusedWrites, EveryCallEndsAtOnceAndTheNextOneSucceeds) {
  SimWire wire(GetParam().wire, {.end_streams_apart = GetParam().end_streams_apart});
  if (wire.NoCertificates()) GTEST_SKIP() << "the openssl command could not make test certificates";
  ASSERT_TRUE(wire.ok());
  const std::vector<std::string> methods{"GET", "PUT", "PUT", "GET"};
  std::size_t writes = 0;
  {
    auto client = wire.NewClient();
    RefusedSend counting(0, 0);
    for (const std::string& method : methods) ASSERT_TRUE(client->Do(wire.Request(method, 0))) << method;
    writes = counting.Sends();
  }
  ASSERT_GE(writes, methods.size());
  for (const int err : {EAGAIN, EINTR}) {
    for (std::size_t nth = 1; nth <= writes + 1; ++nth) {
      SCOPED_TRACE(std::string(err == EAGAIN ? "EAGAIN" : "EINTR") + " at write " + std::to_string(nth) + " of " +
                   std::to_string(writes));
      wire.server().ClearJournal();
      // The requests of this run carry its tag: a request an earlier run's
      // client left in its closed connection's buffers (libcurl writes what
      // it holds as it closes a connection) may reach the server late.
      const std::string tag = std::to_string(err) + "-" + std::to_string(nth);
      auto client = wire.NewClient();
      {
        RefusedSend refusing(nth, err);
        for (const std::string& method : methods) {
          auto resp = client->Do(wire.Request(method, 0, tag));
          if (!resp) {
            EXPECT_EQ(resp.error().Text().find(kStalled), std::string::npos) << resp.error().Text();
          } else {
            EXPECT_EQ(resp->StatusCode, 200) << method << ": " << resp->Body;
          }
        }
      }
      auto after = client->Do(wire.Request("GET", 0, tag));
      ASSERT_TRUE(after) << "the call after: " << after.error().Text();
      // Every request the server got is one the client sent, once at most.
      std::size_t received = 0;
      for (const auto& req : wire.server().Journal()) {
        EXPECT_EQ(req.body, req.method == "PUT" ? "{}" : "") << req.method << " " << req.path;
        received += req.Header("X-Tag") == tag;
      }
      EXPECT_LE(received, methods.size() + 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Wires, RefusedWrites,
                         ::testing::Values(Server{"Http1KeptConnections", Wire::kHttp1KeptConnections, false},
                                           Server{"Http2OverTls", Wire::kHttp2OverTls, false},
                                           Server{"Http2OverTlsEndingStreamsApart", Wire::kHttp2OverTls, true}),
                         [](const testing::TestParamInfo<Server>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sdk::test
