// admin logs and admin status run in process against the simulated server,
// with TZ=Europe/Berlin and now fixed at Wednesday 2023-07-12 15:30:45.25
// +02:00.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/format.h"
#include "tests/fake/sim_demo.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zone_scope.h"

namespace {

using kv::test::KvRunResult;
using kvtest::SimServer;
using std::chrono::system_clock;

constexpr const char* kToken = "admin-token";

// Now is 2023-07-12T13:30:45.25Z; the admin commands never sleep, so it
// stays there.
const system_clock::time_point kNow =
    system_clock::time_point(std::chrono::seconds(1689168645) + std::chrono::milliseconds(250));

// Runs kv against a server of its own: googletest builds a new fixture object for each test, so
// the temporary home and the server start afresh, while the time zone is shared by the suite. A
// test typically sets the server's answers through WithAdmin, runs a command with Kv, then
// compares the status and the output.
class AdminTest : public ::testing::Test {
 protected:
  // The zone belongs to the process; std::optional lets it start here and end in TearDownTestSuite
  // instead of at static construction and destruction.
  static void SetUpTestSuite() { zone_.emplace("Europe/Berlin"); }
  static void TearDownTestSuite() { zone_.reset(); }

  void SetUp() override {
    server_.AddToken(kToken, "alice");
    ASSERT_FALSE(server_.Start().has_value());
  }

  // kv with the server's address and a token, then `args`.
  KvRunResult Kv(const std::vector<std::string>& args, bool terminal = false) {
    std::vector<std::string> all = {"--url", server_.BaseURL(), "--access-token", kToken};
    all.insert(all.end(), args.begin(), args.end());
    // A new clock for each run, so that a second run in the same test also starts at kNow. HOME is
    // the one variable passed and points to the temporary folder.
    return kv::test::RunKvInProcess(all, {{"HOME", home_.path()}}, std::make_shared<kv::test::FakeClock>(kNow),
                                    {.out = terminal});
  }

  void WithAdmin(const std::function<void(kvtest::AdminState&)>& f) {
    server_.WithState([&](kvtest::SimState& state) { f(state.admin); });
  }

  // The targets of the log queries received, as sent.
  std::vector<std::string> LogTargets() const {
    std::vector<std::string> targets;
    for (const auto& request : server_.JournalFor(kvtest::kSimLogsPath)) targets.push_back(request.target);
    return targets;
  }

  static inline std::optional<kv::test::ZoneScope> zone_;
  kv::test::TempDir home_{"kv-admin"};
  SimServer server_;
};

// Each case compares the whole request target, so an option not given must leave no trace in it.
// Level names are sent in lower case with the levels above them, tags from repeated or
// comma-separated options are merged and trimmed, and times carry their offset.
TEST_F(AdminTest, LogsSendsAFilterForEachOptionGiven) {
  // Percent-encoded ">2023-07-10T00:00:00+02:00"; a bare + in a query is commonly read as a blank.
  // In the targets below %3C is <, %3E is > and %7C is |, so both limits together are sent as <>
  // with the two times joined by |.
  const std::string since = "%3E2023-07-10T00%3A00%3A00%2B02%3A00";
  const struct {
    std::vector<std::string> options;
    std::string target;
  } cases[] = {
      {{}, "/api/v2/logs"},
      {{"--level", "WARN", "-u", "a,b", "-S", "2023-07-10"},
       "/api/v2/logs?level=%3E%3Cwarn%7Cerror%7Cfatal&tag=%3E%3Ca%7Cb&time=" + since},
      {{"-S", "2023-07-10", "-U", "2023-07-11 12:00:00 UTC"},
       "/api/v2/logs?time=%3C%3E2023-07-10T00%3A00%3A00%2B02%3A00%7C2023-07-11T12%3A00%3A00Z"},
      // relative to the fixed now; the fraction of a second is not sent
      {{"--until", "-2h"}, "/api/v2/logs?time=%3C2023-07-12T13%3A30%3A45%2B02%3A00"},
      {{"--since", "yesterday"}, "/api/v2/logs?time=%3E2023-07-11T00%3A00%3A00%2B02%3A00"},
      // Berlin's local mean time, +00:53:28, is sent cut to +00:53 with the
      // clock moved to match: the same instant.
      {{"--since", "0000-01-01 00:00:28"}, "/api/v2/logs?time=%3E0000-01-01T00%3A00%3A00%2B00%3A53"},
      {{"--level", "trace"}, "/api/v2/logs?level=%3E%3Ctrace%7Cdebug%7Cinfo%7Cwarn%7Cerror%7Cfatal"},
      {{"--level", "Fatal"}, "/api/v2/logs?level=%3E%3Cfatal"},
      {{"--tag", "a", "-u", "b , c"}, "/api/v2/logs?tag=%3E%3Ca%7Cb%7Cc"},
  };
  for (const auto& c : cases) {
    // The server lives across the cases; without this a case would also see the requests of those
    // before it.
    server_.ClearJournal();
    std::vector<std::string> args = {"admin", "logs"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    KvRunResult r = Kv(args);
    EXPECT_EQ(r.status, 0) << c.target << "\n" << r.err;
    EXPECT_EQ(LogTargets(), std::vector<std::string>{c.target});
  }
}

TEST_F(AdminTest, LogsWithAnUnknownLevelSendsNoLevelButWarns) {
  KvRunResult r = Kv({"admin", "logs", "--level", "warning"});
  EXPECT_EQ(r.status, 0);
  // %3E%3C is the operator >< with no values after it. The filter is sent empty instead of being
  // dropped, which would give the request of a run without --level.
  EXPECT_EQ(LogTargets(), std::vector<std::string>{"/api/v2/logs?level=%3E%3C"});
  EXPECT_EQ(r.err,
            "level=warning msg=\"Unknown log level, no entry will match; the levels are [trace debug info warn error "
            "fatal]\" value=warning\n"
            "level=info msg=\"Connecting with access token...\"\nlevel=info msg=\"Connected with user alice\"\n");
}

// Options are read before connecting, so a bad time leaves the server's journal empty. The usage
// text goes to standard output and the fatal line to the error stream.
TEST_F(AdminTest, LogsWithABadTimeIsAUsageErrorAndSendsNothing) {
  KvRunResult r = Kv({"admin", "logs", "-S", "foo"});
  const std::string error =
      "invalid value \"foo\" for flag -S: not a date, a duration or a time phrase (such as "
      "\"3 days ago\")";
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("Incorrect Usage: " + error + "\n\nNAME:\n   kv admin logs - display application logs"))
      << r.out;
  EXPECT_NE(r.out.find("--since value, -S value  show logs not older than the specified date"), std::string::npos);
  EXPECT_EQ(r.err,
            "level=fatal msg=\"Can't run KV\" error=\"invalid value \\\"foo\\\" for flag -S: not a date, a "
            "duration or a time phrase (such as \\\"3 days ago\\\")\"\n");
  EXPECT_TRUE(server_.Journal().empty());

  // A date out of range says so.
  r = Kv({"admin", "logs", "--until", "2023-02-29"});
  EXPECT_EQ(r.status, 1);
  // This text has the shape of a written date, so the range error is reported and not the "not a
  // date" message that "foo" gets. February 2023 has 28 days.
  EXPECT_TRUE(r.out.starts_with("Incorrect Usage: invalid value \"2023-02-29\" for flag -until: day out of range\n"))
      << r.out;
  EXPECT_TRUE(server_.Journal().empty());

  // Midnight of year 0 in Berlin's local mean time would be sent in year -1.
  r = Kv({"admin", "logs", "--since", "0000-01-01"});
  EXPECT_EQ(r.status, 1);
  // At +00:53:28 midnight is 23:06:32 UTC on the day before; with the offset cut to +00:53 the
  // clock reads 23:59:32, still in year -1. Starting 28 seconds later, as a case of the filter
  // test does, lands exactly on 00:00:00 of year 0.
  EXPECT_TRUE(r.out.starts_with("Incorrect Usage: invalid value \"0000-01-01\" for flag -since: time out of range "
                                "(years 0 to 9999) once written with a whole-minute offset: "
                                "-0001-12-31T23:59:32+00:53\n"))
      << r.out;
  EXPECT_TRUE(server_.Journal().empty());
}

// Entries are printed in the reverse of the server's order, not sorted by time: the second,
// 09:15:02 at +05:30, is 03:45:02 UTC and so earlier than the first, yet stands above it.
TEST_F(AdminTest, LogsPrintLastEntryFirstInTheirOwnOffset) {
  WithAdmin([](kvtest::AdminState& admin) {
    admin.logs = nlohmann::json::parse(R"([
      {"id": "1", "level": "info", "msg": "first\r\n", "time": "2023-07-10T08:00:00Z", "hostname": "h1", "tag": "t1"},
      {"id": "2", "level": "warn", "msg": "two\nlines\n\n", "time": "2023-07-10T09:15:02+05:30", "hostname": "h2",
       "tag": "t2", "error": "e"},
      {"level": "error", "msg": "bell\u0007here", "time": "2023-12-31T23:59:59-08:00"}
    ])");
  });

  KvRunResult text = Kv({"admin", "logs"});
  EXPECT_EQ(text.status, 0);
  // Line breaks at the end of a message are dropped; one inside it, like the bell character,
  // becomes U+FFFD, so an entry stays on one line. The absent hostname and tag leave two blanks
  // before the colon. Times are not moved to Berlin's offset.
  EXPECT_EQ(text.out,
            "Dec 31 23:59:59 ERROR  : bell\uFFFDhere\n"
            "Jul 10 09:15:02 WARN h2 t2: two\uFFFDlines\n"
            "Jul 10 08:00:00 INFO h1 t1: first\n"
            "\n");

  KvRunResult json = Kv({"--json", "admin", "logs"});
  EXPECT_EQ(json.status, 0);
  // Here nothing is trimmed or replaced, as JSON escapes control characters itself; the keys come
  // out in alphabetical order and absent ones are not added.
  EXPECT_EQ(json.out,
            "{\n \"level\": \"error\",\n \"msg\": \"bell\\u0007here\",\n \"time\": \"2023-12-31T23:59:59-08:00\"\n}\n"
            "{\n \"error\": \"e\",\n \"hostname\": \"h2\",\n \"id\": \"2\",\n \"level\": \"warn\",\n"
            " \"msg\": \"two\\nlines\\n\\n\",\n \"tag\": \"t2\",\n \"time\": \"2023-07-10T09:15:02+05:30\"\n}\n"
            "{\n \"hostname\": \"h1\",\n \"id\": \"1\",\n \"level\": \"info\",\n \"msg\": \"first\\r\\n\",\n"
            " \"tag\": \"t1\",\n \"time\": \"2023-07-10T08:00:00Z\"\n}\n"
            "\n");

  // No entries: an empty result, and success.
  WithAdmin([](kvtest::AdminState& admin) { admin.logs = nlohmann::json::array(); });
  KvRunResult empty = Kv({"admin", "logs"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "\n");
}

// The failures are set for the two listings alone, so connecting still succeeds and its messages
// come first. What is shown is the HTTP status and its phrase, not the "detail" of the body, and
// standard output lacks even the closing blank line.
TEST_F(AdminTest, AFailingServerGivesTheErrorsOwnText) {
  WithAdmin([](kvtest::AdminState& admin) {
    admin.logs_failure = kvtest::SimFailure{.status = 500, .body = R"({"detail": "database down"})"};
    admin.services_failure = kvtest::SimFailure{.status = 503, .body = R"({"detail": "maintenance"})"};
  });
  KvRunResult logs = Kv({"admin", "logs"});
  EXPECT_EQ(logs.status, 1);
  EXPECT_EQ(logs.out, "");
  EXPECT_EQ(logs.err,
            "level=info msg=\"Connecting with access token...\"\nlevel=info msg=\"Connected with user alice\"\nCan't "
            "list logs: 500 Internal Server Error\n");

  KvRunResult services = Kv({"admin", "status"});
  EXPECT_EQ(services.status, 1);
  EXPECT_EQ(services.out, "");
  EXPECT_EQ(services.err,
            "level=info msg=\"Connecting with access token...\"\nlevel=info msg=\"Connected with user alice\"\nCan't "
            "list services: 503 Service Unavailable\n");
}

// The list is JSON null here, not an empty array; it is read as no services at all, and the eleven
// expected ones are filled in. Without a terminal the circles carry no colour codes.
TEST_F(AdminTest, StatusWithoutServicesShowsEveryExpectedOneDead) {
  WithAdmin([](kvtest::AdminState& admin) { admin.services = nullptr; });
  KvRunResult r = Kv({"admin", "status"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "╭───┬───────────────────┬─────────┬─────────┬────────┬────────╮\n"
            "│   │ NAME              │ VERSION │ ADDRESS │ UPTIME │ MEMORY │\n"
            "├───┼───────────────────┼─────────┼─────────┼────────┼────────┤\n"
            "│ ○ │ etcd              │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ kafka             │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ redis             │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ mysql             │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ mongo             │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ rovoda.front      │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ rovoda.scheduler  │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ rovoda.monitoring │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ rovoda.dispatcher │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ rovoda.mover      │         │         │ N/A    │ N/A    │\n"
            "│ ○ │ rovoda.finalizer  │         │         │ N/A    │ N/A    │\n"
            "╰───┴───────────────────┴─────────┴─────────┴────────┴────────╯\n");
}

// Matching against the expected names is exact: neither ROVODA.FRONT nor kafka followed by an
// escape sequence stands for its service, so kafka and rovoda.front are appended as missing.
// Received services keep their order and get a row for each node, or one row with blank cells when
// they have none.
TEST_F(AdminTest, StatusShowsEveryNodeThenTheMissingServices) {
  WithAdmin([](kvtest::AdminState& admin) {
    // The numbers reach the edges of the formatting: 3725 seconds are 1h2m5s, 1536 bytes are 1.54
    // kB in steps of 1000, a negative uptime keeps its sign and the largest int64_t is 9.22 EB. A
    // node without a status counts as not alive.
    admin.services = nlohmann::json::parse(R"([
      {"name": "etcd", "version": "3.5", "nodes": [
        {"address": "10.0.0.1:2379", "status": "STATUS_ALIVE", "stats": {"uptime": 3725, "memory": 1536}},
        {"address": "10.0.0.2:2379", "status": "STATUS_STARTING", "stats": {"uptime": 59}},
        {"address": "10.0.0.3:2379", "stats": {"uptime": -3600, "memory": 9223372036854775807}},
        {"address": "10.0.0.4:2379", "status": "STATUS_DEAD"}]},
      {"name": "ROVODA.FRONT", "version": "2.0", "nodes": []},
      {"name": "kafka\u001b[2J", "version": "3"}
    ])");
    // An uptime of 0 is a value and shows as 0s, while an absent one shows as N/A. The extra pair
    // of braces makes "nodes" an array holding one object.
    admin.services.push_back(
        {{"name", "redis"}, {"nodes", {{{"status", "STATUS_ALIVE"}, {"stats", {{"uptime", 0}}}}}}});
    for (const char* name : {"mysql", "mongo", "rovoda.scheduler", "rovoda.monitoring", "rovoda.dispatcher",
                             "rovoda.mover", "rovoda.finalizer"}) {
      admin.services.push_back({{"name", name}, {"nodes", {{{"status", "STATUS_ALIVE"}}}}});
    }
  });
  KvRunResult r = Kv({"admin", "status"}, /*terminal=*/true);
  EXPECT_EQ(r.status, 0);
  // On a terminal the marks are coloured: a green full circle for a node
  // alive, a red empty one for any other status.
  std::string want =  // clang-format off
      "╭───┬───────────────────┬─────────┬───────────────┬─────────┬─────────╮\n"
      "│   │ NAME              │ VERSION │ ADDRESS       │ UPTIME  │ MEMORY  │\n"
      "├───┼───────────────────┼─────────┼───────────────┼─────────┼─────────┤\n"
      "│ ● │ etcd              │ 3.5     │ 10.0.0.1:2379 │ 1h2m5s  │ 1.54 kB │\n"
      "│ ○ │ etcd              │ 3.5     │ 10.0.0.2:2379 │ 59s     │ N/A     │\n"
      "│ ○ │ etcd              │ 3.5     │ 10.0.0.3:2379 │ -1h0m0s │ 9.22 EB │\n"
      "│ ○ │ etcd              │ 3.5     │ 10.0.0.4:2379 │ N/A     │ N/A     │\n"
      "│ ○ │ ROVODA.FRONT      │ 2.0     │               │         │         │\n"
      "│ ○ │ kafka\uFFFD[2J         │ 3       │               │         │         │\n"
      "│ ● │ redis             │         │               │ 0s      │ N/A     │\n"
      "│ ● │ mysql             │         │               │ N/A     │ N/A     │\n"
      "│ ● │ mongo             │         │               │ N/A     │ N/A     │\n"
      "│ ● │ rovoda.scheduler  │         │               │ N/A     │ N/A     │\n"
      "│ ● │ rovoda.monitoring │         │               │ N/A     │ N/A     │\n"
      "│ ● │ rovoda.dispatcher │         │               │ N/A     │ N/A     │\n"
      "│ ● │ rovoda.mover      │         │               │ N/A     │ N/A     │\n"
      "│ ● │ rovoda.finalizer  │         │               │ N/A     │ N/A     │\n"
      "│ ○ │ kafka             │         │               │ N/A     │ N/A     │\n"
      "│ ○ │ rovoda.front      │         │               │ N/A     │ N/A     │\n"
      "╰───┴───────────────────┴─────────┴───────────────┴─────────┴─────────╯\n";
  // clang-format on
  sdk::internal::ReplaceAll(want, "●", "\x1b[32m●\x1b[0m");
  // Colour codes are put in after the table is written out, because they take no room on the
  // screen and the borders must not count them.
  sdk::internal::ReplaceAll(want, "○", "\x1b[31m○\x1b[0m");
  EXPECT_EQ(r.out, want);
}

TEST_F(AdminTest, StatusAsJsonListsTheCompletedServices) {
  WithAdmin([](kvtest::AdminState& admin) {
    admin.services = nlohmann::json::parse(R"([{"name": "etcd", "nodes": [{"status": "STATUS_ALIVE",
      "stats": {"uptime": 5}}]}])");
    // Nine names and etcd make ten of the eleven expected services; rovoda.finalizer is left out
    // so that one has to be added.
    for (const char* name : {"kafka", "redis", "mysql", "mongo", "rovoda.front", "rovoda.scheduler",
                             "rovoda.monitoring", "rovoda.dispatcher", "rovoda.mover"}) {
      admin.services.push_back({{"name", name}});
    }
  });
  KvRunResult r = Kv({"--json", "admin", "status"});
  EXPECT_EQ(r.status, 0);
  std::string want =
      "{\n \"name\": \"etcd\",\n \"nodes\": [\n  {\n   \"stats\": {\n    \"uptime\": 5\n   },\n"
      "   \"status\": \"STATUS_ALIVE\"\n  }\n ]\n}\n";
  for (const char* name : {"kafka", "redis", "mysql", "mongo", "rovoda.front", "rovoda.scheduler", "rovoda.monitoring",
                           "rovoda.dispatcher", "rovoda.mover"}) {
    want += "{\n \"name\": \"" + std::string(name) + "\"\n}\n";
  }
  // The added service is given a node with STATUS_DEAD, unlike those received without nodes, which
  // are printed unchanged. The final blank line ends the whole output, not each object.
  want += "{\n \"name\": \"rovoda.finalizer\",\n \"nodes\": [\n  {\n   \"status\": \"STATUS_DEAD\"\n  }\n ]\n}\n\n";
  EXPECT_EQ(r.out, want);
}

TEST_F(AdminTest, DemoLogsOfTheLastThreeDaysFromWarningUp) {
  // The entries are built from the same instant as kv's clock, so "3 days ago", here 2023-07-09
  // 15:30:45 at +02:00, cuts the list at a fixed place.
  WithAdmin([](kvtest::AdminState& admin) { admin.logs = kvtest::DemoLogs(kNow); });
  KvRunResult r = Kv({"admin", "logs", "--level", "warn", "-S", "3 days ago"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Newest first; the older warning and error are left out.
  EXPECT_EQ(r.out,
            "Jul 12 13:10:45 WARN node-1 monitoring: service kafka does not answer\n"
            "Jul 12 12:00:45 WARN node-1 monitoring: pool primary1 is 92% full\n"
            "Jul 12 11:31:25 ERROR node-2 mover: restore-check ended in error: 1 of 3 nodes failed\n"
            "\n");
}

TEST_F(AdminTest, DemoServicesMissOneExpectedService) {
  WithAdmin([](kvtest::AdminState& admin) { admin.services = kvtest::DemoServices(); });
  KvRunResult r = Kv({"admin", "status"});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t dead = 0;
  // Stepping one byte on lands inside the three-byte UTF-8 circle, where the search cannot match,
  // so a mark is counted once.
  for (size_t at = r.out.find("○"); at != std::string::npos; at = r.out.find("○", at + 1)) ++dead;
  EXPECT_EQ(dead, 1u) << r.out;
  // The count alone does not say which service is missing; this row does. Its padding follows the
  // longest cells of the other rows.
  EXPECT_NE(r.out.find("│ ○ │ kafka             │         │                │ N/A      │ N/A       │\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
