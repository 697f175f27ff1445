// A call that fails midway leaves nothing to the next: the connection it
// went out on may be unable to carry another request (the TLS library's
// write that could not have its buffer, a stream given up halfway), so it is
// closed, and the client's next call, changing or not, goes out at once on
// a new connection and succeeds. An HTTP answer of any status keeps its
// connection. Over HTTP/1.1 with kept connections and over HTTP/2 with TLS,
// against the simulated server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sdk/core/curl_memory.h"
#include "tests/sdk/sim_wires.h"

namespace sdk::test {
namespace {

using internal::FailingCurlAllocations;

// The tasks the server holds: one for each call that deletes one.
constexpr int kTasks = 600;

class FailedCall : public ::testing::TestWithParam<Wire> {
 protected:
  void SetUp() override {
    wire_ = std::make_unique<SimWire>(GetParam(), kvtest::SimServerOptions{}, kTasks);
    if (wire_->NoCertificates()) GTEST_SKIP() << "the openssl command could not make test certificates";
    ASSERT_TRUE(wire_->ok());
    client_ = wire_->NewClient();
  }

  // After a failed call: the DELETE of task `task` and a GET go out on one
  // connection, succeed, and reach the server once each. The failed call's
  // own request may reach the server after them (it is left out). The
  // connection they went out on, or -1 when they did not.
  int NextCalls(int task, const std::string& step) {
    wire_->server().ClearJournal();
    HttpRequest removal = wire_->Request("GET", task);
    removal.Method = "DELETE";
    auto removed = client_->Do(removal);
    EXPECT_TRUE(removed) << step << ": DELETE: " << removed.error().Text();
    if (!removed) return -1;
    EXPECT_EQ(removed->StatusCode, 200) << step << ": " << removed->Body;
    auto shown = client_->Do(wire_->Request("GET", 0));
    EXPECT_TRUE(shown) << step << ": GET: " << shown.error().Text();
    if (!shown) return -1;
    EXPECT_EQ(shown->StatusCode, 200) << step << ": " << shown->Body;

    std::vector<std::string> seen;
    int connection = -1;
    for (const auto& req : wire_->server().Journal()) {
      if (req.method == "PUT") continue;
      seen.push_back(req.method + " " + req.path);
      if (connection == -1) connection = req.connection;
      EXPECT_EQ(req.connection, connection) << step << ": " << req.method;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"DELETE " + removal.URL.substr(wire_->server().BaseURL().size()),
                                              "GET /api/v2/tasks/" + SimWire::TaskId(0)}))
        << step;
    return connection;
  }

  std::unique_ptr<SimWire> wire_;
  std::shared_ptr<HttpClient> client_;
};

// Each allocation of a changing call with a body, on the connection a GET
// kept, fails once in turn (libcurl's and, over HTTP/2, the HTTP/2
// library's; the TLS library takes none for a write on a kept connection
// here). Every call with a failed allocation fails, and the calls after it
// succeed. The call's first allocations come before it
// takes the kept connection (its address, its header lines): one that
// fails there leaves the connection as it was, and the next call goes out
// on it. From the first allocation after, every failure closes it, and the
// next call goes out on a new one.
TEST_P(FailedCall, MemoryThatRanOutInAChangingCallClosesItsConnection) {
  ASSERT_TRUE(client_->Do(wire_->Request("GET", 0)));
  size_t asked = 0;
  {
    FailingCurlAllocations count(0);
    auto resp = client_->Do(wire_->Request("PUT", 0));
    ASSERT_TRUE(resp) << resp.error().Text();
    asked = count.Asked();
  }
  ASSERT_GT(asked, 0u);
  // Room for one DELETE a step, task 0 kept for the GETs.
  ASSERT_LT(asked + 5, static_cast<size_t>(kTasks)) << "more allocations than tasks to delete";
  int task = 1;
  size_t first_closed = 0;  // the first step whose failure closed the connection
  for (size_t nth = 1; nth <= asked + 5; ++nth) {
    const std::string step = "allocation " + std::to_string(nth) + " of " + std::to_string(asked);
    // The GET before keeps the connection the PUT goes out on.
    ASSERT_TRUE(client_->Do(wire_->Request("GET", 0))) << step;
    const int kept = wire_->server().Journal().back().connection;
    bool failed = false;
    bool answered = false;
    {
      FailingCurlAllocations plan(nth);
      auto resp = client_->Do(wire_->Request("PUT", 0));
      failed = plan.Failed();
      answered = static_cast<bool>(resp);
      if (failed && !resp) {
        EXPECT_TRUE(resp.error().IsOutOfMemory()) << step << ": " << resp.error().Text();
      }
    }
    if (!failed) continue;  // the call made fewer allocations than the clean one
    const int next = NextCalls(task++, step);
    if (HasFailure()) return;
    // The last allocations, once the answer is whole, make the handle ready
    // for the next call: the call succeeds, and its handle, which could not
    // be made ready, is not kept.
    if (answered) continue;
    if (next != kept) {
      EXPECT_GT(next, kept) << step;
      if (first_closed == 0) first_closed = nth;
    } else {
      ASSERT_EQ(first_closed, 0u) << step << ": the next call went out on the connection of the failed call, "
                                  << "which the failure of allocation " << first_closed << " closed";
    }
  }
  EXPECT_GT(first_closed, 0u) << "no failure closed the connection";
  EXPECT_LT(first_closed, asked / 2) << "most failures left the connection to the next call";
}

// An answer past the call's bound, on a kept connection: the call fails,
// its reading stopped halfway (over HTTP/2 the stream is reset and the
// connection could go on), and the calls after it go out on a new one. A
// 404 answer is no failure: the call after it goes out on its connection.
TEST_P(FailedCall, AnAnswerPastItsBoundClosesItsConnectionAnHttpErrorKeepsIt) {
  ASSERT_TRUE(client_->Do(wire_->Request("GET", 0)));
  const int kept = wire_->server().Journal().back().connection;
  HttpRequest big = wire_->Request("GET", 0);
  big.MaxAnswerBytes = 8;
  auto resp = client_->Do(big);
  ASSERT_FALSE(resp) << resp->StatusCode;
  EXPECT_TRUE(resp.error().Text().ends_with("the answer is larger than 8 bytes")) << resp.error().Text();
  const int next = NextCalls(1, "after the answer past its bound");
  if (HasFailure()) return;
  EXPECT_GT(next, kept) << "went out on the connection of the failed call";

  HttpRequest missing = wire_->Request("GET", 0);
  missing.URL = wire_->server().BaseURL() + "/api/v2/tasks/" + std::string(24, 'f');
  auto not_found = client_->Do(missing);
  ASSERT_TRUE(not_found) << not_found.error().Text();
  EXPECT_EQ(not_found->StatusCode, 404);
  wire_->server().ClearJournal();
  ASSERT_TRUE(client_->Do(wire_->Request("PUT", 0)));
  const auto journal = wire_->server().Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].connection, next);
}

INSTANTIATE_TEST_SUITE_P(Wires, FailedCall, ::testing::Values(Wire::kHttp1KeptConnections, Wire::kHttp2OverTls),
                         WireName);

}  // namespace
}  // namespace sdk::test
