// kv's runs with libcurl's allocations failing on purpose
// (sdk::internal::FailingCurlAllocations), against the simulated server,
// through the program's own libcurl client: the address check, the
// connection test and the calls after it end the run with status 1 and a
// fatal line that says "out of memory", never with the words of another
// failure (a refused address, the bound on headers, a missing URL, a failed
// set-up); a connection test that ran out tries no other authentication
// method, and cp and mv that run out while resolving a target end with
// status 1, not as a target they could not parse; and cp and mv that run
// out in a step after they made their task remove it, over HTTP/1.1 with
// kept connections and over HTTP/2 with TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/curl_memory.h"
#include "sdk/core/http.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/kv/kv_wires.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_server.h"

namespace kv {
namespace {

using Args = std::vector<std::string>;
using Mode = sdk::internal::FailingCurlAllocations::Mode;

// Words of the failures that memory running out used to be told as.
constexpr const char* kOtherWords[] = {
    "headers are larger",
    "not an http or https address",
    "A memory function failed",
    "No URL set",
    "cannot set up",
    "No authentication method",
    "Can't contact server",
    "Can't parse",
    "Connecting with user/password",
};

std::string Described(Mode mode, size_t nth) {
  return (mode == Mode::kOnce ? "only allocation " : "every allocation from ") + std::to_string(nth);
}

// The program's libcurl client, with libcurl's allocations failing as
// planned in each call whose address holds `part`, counted from that call's
// start.
class FailingInCalls final : public sdk::HttpClient {
 public:
  FailingInCalls(std::shared_ptr<sdk::HttpClient> client, std::string part, size_t nth, Mode mode)
      : client_(std::move(client)), part_(std::move(part)), nth_(nth), mode_(mode) {}

  sdk::Expected<sdk::HttpResponse> Do(const sdk::HttpRequest& req) override {
    if (req.URL.find(part_) == std::string::npos) return client_->Do(req);
    sdk::internal::FailingCurlAllocations failing(nth_, mode_);
    auto answer = client_->Do(req);
    asked_ = std::max(asked_, failing.Asked());
    failed_ = failed_ || failing.Failed();
    return answer;
  }

  // The most allocations one of those calls asked for; whether one was made
  // to fail.
  size_t Asked() const { return asked_; }
  bool Failed() const { return failed_; }

 private:
  std::shared_ptr<sdk::HttpClient> client_;
  std::string part_;
  size_t nth_;
  Mode mode_;
  size_t asked_ = 0;
  bool failed_ = false;
};

// A run that failed: status 1, a last line that is the fatal line and
// says "out of memory", and none of the other failures' words.
void ExpectOutOfMemory(const test::KvRunResult& r) {
  EXPECT_EQ(r.status, 1) << r.err;
  const size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
  EXPECT_TRUE(r.err.ends_with("\n") && r.err.compare(last_line, 12, "level=fatal ") == 0 &&
              r.err.find("out of memory", last_line) != std::string::npos)
      << r.err;
  for (const char* words : kOtherWords) EXPECT_EQ(r.err.find(words), std::string::npos) << r.err;
}


class CurlAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("tok", "ann");
    server_.AddUser("ann", "pw");
    server_.AddContainer({10, "cont1"});
    server_.AddPool({2, "primary1", "primary", "tape"});
    ASSERT_EQ(server_.Start(), std::nullopt);
  }

  // kv with an access token and a user name and password, the second
  // method kv would try; the HTTP client made by `make`, the program's when
  // none.
  test::KvRunResult Kv(const Args& args, HttpClientMaker make = nullptr) {
    Args line{"-C",  dir_.path(),  "--url", server_.BaseURL(), "--access-token",
              "tok", "--username", "ann",   "--password",      "pw"};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(line, {{"HOME", dir_.path()}, {"TZ", "UTC"}}, clock_, {}, std::move(make));
  }

  // kv with libcurl's allocations failing as planned in the calls whose
  // address holds `part`; the client, to read what it counted.
  test::KvRunResult KvFailingIn(const Args& args, const std::string& part, size_t nth, Mode mode,
                                std::shared_ptr<FailingInCalls>& client) {
    return Kv(args, [&](sdk::HttpClientSettings settings) -> std::shared_ptr<sdk::HttpClient> {
      client = std::make_shared<FailingInCalls>(sdk::NewCurlHttpClient(std::move(settings)), part, nth, mode);
      return client;
    });
  }

  test::TempDir dir_{"kv-curl-allocations"};
  kvtest::SimServer server_;
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
};

// The whole of `task list`, libcurl's allocations failing from the run's
// start: the address check (libcurl's reading of the address), the
// connection test and the listing. Each run ends whole, or as out of
// memory without trying the next method.
TEST_F(CurlAllocations, ATaskListRunOutOfMemoryAnywhereInLibcurlSaysSo) {
  const Args args{"task", "list"};
  size_t whole = 0;
  test::KvRunResult complete;
  {
    sdk::internal::FailingCurlAllocations counting(0);
    complete = Kv(args);
    whole = counting.Asked();
  }
  ASSERT_EQ(complete.status, 0) << complete.err;
  ASSERT_GT(whole, 20u);
  std::cout << "task list: libcurl asks for " << whole << " allocations\n";
  for (const Mode mode : {Mode::kOnce, Mode::kFromThenOn}) {
    size_t failures = 0;
    size_t in_the_connection_test = 0;
    for (size_t nth = 1; nth <= whole; ++nth) {
      SCOPED_TRACE(Described(mode, nth));
      server_.ClearJournal();
      test::KvRunResult r;
      bool failed = false;
      {
        sdk::internal::FailingCurlAllocations failing(nth, mode);
        r = Kv(args);
        failed = failing.Failed();
      }
      // A run that asked for fewer this time (none failed) ends whole.
      if (r.status == 0 || !failed) {
        EXPECT_EQ(r.out, complete.out);
        EXPECT_EQ(r.err, complete.err);
        continue;
      }
      ++failures;
      ExpectOutOfMemory(r);
      EXPECT_EQ(r.out, "");
      // One connection test at most: no other method tried after it.
      EXPECT_LE(server_.JournalFor("/api/v2/users/me").size(), 1u);
      if (r.err.find("/users/me") != std::string::npos) ++in_the_connection_test;
    }
    std::cout << "task list, " << (mode == Mode::kOnce ? "once" : "from then on") << ": " << failures << " of " << whole
              << " runs failed, " << in_the_connection_test << " in the connection test\n";
    EXPECT_GT(in_the_connection_test, 0u);
  }
}

// cp and mv with libcurl's allocations failing in the pool listings that
// resolve their targets: status 1 and "out of memory", never status 2 with
// "Can't parse SOURCE" (or DESTINATION) and a reason that is not one.
TEST_F(CurlAllocations, CopyAndMoveOutOfMemoryWhileResolvingATargetEndWithStatusOne) {
  const std::string pools = "/api/v2/pools?";
  for (const std::string command : {"cp", "mv"}) {
    SCOPED_TRACE(command);
    const Args args{command, "--no-run", "kal://cont1/dir", "kal://primary1/out"};
    std::shared_ptr<FailingInCalls> counting;
    const test::KvRunResult complete = KvFailingIn(args, pools, 0, Mode::kOnce, counting);
    ASSERT_EQ(complete.status, 0) << complete.err;
    const size_t whole = counting->Asked();
    ASSERT_GT(whole, 10u);
    for (const Mode mode : {Mode::kOnce, Mode::kFromThenOn}) {
      size_t failures = 0;
      for (size_t nth = 1; nth <= whole; ++nth) {
        SCOPED_TRACE(Described(mode, nth));
        std::shared_ptr<FailingInCalls> client;
        const test::KvRunResult r = KvFailingIn(args, pools, nth, mode, client);
        // A run that asked for fewer this time (none failed) ends whole.
        if (r.status == 0 || !client->Failed()) {
          EXPECT_EQ(r.status, 0) << r.err;
          continue;
        }
        ++failures;
        ExpectOutOfMemory(r);
        EXPECT_NE(r.err.find(pools), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
      }
      EXPECT_GT(failures, 0u);
    }
  }
}

// cp and mv over a server that keeps connections: their task made, each
// allocation of the step after it (the POST of its sources, or of its
// destination) fails once in turn. That call fails on the connection the
// calls before it kept, and may leave it unable to carry another request;
// the removal of the task goes out on a new one. Every run that failed ends as out of
// memory with the task removed.
class FailedStep : public ::testing::TestWithParam<test::Wire> {
 protected:
  void SetUp() override {
    server_ = test::ServerOnWire(GetParam(), certs_, dir_.path());
    if (!server_) GTEST_SKIP() << "the openssl command could not make test certificates";
    ASSERT_EQ(server_->Start(), std::nullopt);
  }

  test::KvRunResult KvFailingIn(const Args& args, const std::string& part, size_t nth,
                                std::shared_ptr<FailingInCalls>& client) {
    Args line{"-C", dir_.path(), "--url", server_->BaseURL(), "--access-token", "tok"};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(line, {{"HOME", dir_.path()}, {"TZ", "UTC"}}, clock_, {},
                                [&](sdk::HttpClientSettings settings) -> std::shared_ptr<sdk::HttpClient> {
                                  client = std::make_shared<FailingInCalls>(
                                      sdk::NewCurlHttpClient(std::move(settings)), part, nth, Mode::kOnce);
                                  return client;
                                });
  }

  size_t TaskCount() {
    size_t count = 0;
    server_->WithState([&count](kvtest::SimState& state) { count = state.tasks.tasks.size(); });
    return count;
  }

  test::TestCertificates certs_;
  test::TempDir dir_{"kv-failed-step"};
  std::unique_ptr<kvtest::SimServer> server_;
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
};

TEST_P(FailedStep, CopyAndMoveRemoveTheirTaskWhenALaterStepRunsOutOfMemory) {
  const struct {
    std::string command;
    std::string part;  // of the call whose allocations fail
  } cases[] = {{"cp", "/task_sources"}, {"mv", "/task_destinations"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " failing in " + c.part);
    const Args args{c.command, "--no-run", "--name", "made", "cont1/reports", "kal://primary1/archive"};
    std::shared_ptr<FailingInCalls> counting;
    const size_t before = TaskCount();
    const test::KvRunResult complete = KvFailingIn(args, c.part, 0, counting);
    ASSERT_EQ(complete.status, 0) << complete.err;
    ASSERT_EQ(TaskCount(), before + 1);
    const size_t whole = counting->Asked();
    ASSERT_GT(whole, 10u);
    size_t failures = 0;
    for (size_t nth = 1; nth <= whole; ++nth) {
      SCOPED_TRACE("only allocation " + std::to_string(nth));
      const size_t tasks = TaskCount();
      server_->ClearJournal();
      std::shared_ptr<FailingInCalls> client;
      const test::KvRunResult r = KvFailingIn(args, c.part, nth, client);
      if (r.status == 0 || !client->Failed()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(TaskCount(), tasks + 1);
        continue;
      }
      ++failures;
      ExpectOutOfMemory(r);
      EXPECT_EQ(r.err.find("Can't delete"), std::string::npos) << r.err;
      EXPECT_EQ(TaskCount(), tasks) << "the task stays on the server";
      EXPECT_EQ(server_->JournalFor("/api/v2/tasks").size(), 1u);
    }
    EXPECT_GT(failures, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Wires, FailedStep,
                         ::testing::Values(test::Wire::kHttp1KeptConnections, test::Wire::kHttp2OverTls),
                         test::WireName);

}  // namespace
}  // namespace kv
