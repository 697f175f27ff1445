// The kv program run as a process: its real streams, its exit statuses, its
// name in the version line, a configuration file it may not write, closed
// standard streams, answers past the sdk's bounds, the memory it takes to
// show an answer, and memory running out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "src/version.h"
#include "tests/fake/raw_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif
#ifndef KV_PLAIN_BINARY
#error "KV_PLAIN_BINARY must name a kv program built without the sanitizers"
#endif

namespace {

namespace fs = std::filesystem;
using kv::test::ProcessResult;

class KvBinary : public ::testing::Test {
 protected:
  std::string Read(const std::string& path) const { return dir_.Read(path); }

  // Runs kv with `args` and an environment holding only HOME.
  ProcessResult Run(const std::vector<std::string>& args) {
    return kv::test::RunProcess(KV_BINARY, args, {{"HOME", dir_.path() + "/home"}});
  }

  kv::test::TempDir dir_{"kv-e2e"};
};

// Runs the plain kv (no sanitizers) against a server giving `answers`, under
// an address-space limit of `limit_kib` (none when 0), with `args` after the
// server's address and a token.
ProcessResult RunPlainUnderLimit(const std::string& home, size_t limit_kib, const std::vector<std::string>& args,
                                 const std::vector<std::string>& answers) {
  kvtest::RawServer server;
  EXPECT_TRUE(server.Start());
  for (const std::string& answer : answers) server.Enqueue(answer);
  std::vector<std::string> all{
      "-c",
      (limit_kib == 0 ? "" : "ulimit -v " + std::to_string(limit_kib) + " && ") + "exec \"$0\" \"$@\"",
      KV_PLAIN_BINARY,
      "--url",
      server.BaseURL(),
      "--access-token",
      "t"};
  all.insert(all.end(), args.begin(), args.end());
  return kv::test::RunProcess("/bin/sh", all, {{"HOME", home}});
}

// The smallest address-space limit, to a MiB, under which the plain kv lists
// an empty list of tasks on this machine: what its libraries and its start
// take here (27 MiB on the machine the tests were written on; more
// where libcurl loads more). Limits for the runs below are placed above it.
size_t StartUpNeedMiB(const std::string& home) {
  const kvtest::HeaderList json{{"Content-Type", "application/json"}};
  const std::vector<std::string> answers{kvtest::Answer(200, "OK", json, R"({"username":"u"})"),
                                         kvtest::Answer(200, "OK", json, R"({"tasks":[]})")};
  const auto starts = [&](size_t mib) {
    return RunPlainUnderLimit(home, mib << 10, {"task", "list"}, answers).status == 0;
  };
  size_t too_small = 1, enough = 64;
  while (!starts(enough)) {
    too_small = enough;
    enough *= 2;
    if (enough > (size_t{1} << 16)) return 0;  // does not start under 64 GiB: something else is wrong
  }
  while (enough - too_small > 1) {
    const size_t mid = too_small + (enough - too_small) / 2;
    (starts(mid) ? enough : too_small) = mid;
  }
  return enough;
}

TEST_F(KvBinary, StatusesAndStreams) {
  ProcessResult unknown = Run({"task", "nosuch"});
  EXPECT_EQ(unknown.status, 3);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "No help topic for 'nosuch'\n");

  ProcessResult version = Run({"-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kv version " + std::string(kv::kVersion) + "\n");

  ProcessResult usage = Run({"task", "list", "--json"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out.rfind("Incorrect Usage: ", 0), 0u) << usage.out;
  EXPECT_NE(usage.out.find("\n\nNAME:\n   kv task list"), std::string::npos) << usage.out;
  EXPECT_EQ(usage.err.rfind("level=fatal msg=\"Can't run KV\" error=", 0), 0u) << usage.err;
  EXPECT_EQ(usage.err.find('\n'), usage.err.size() - 1) << usage.err;
}

TEST_F(KvBinary, ConfigSave) {
  const std::string config_dir = dir_.path() + "/conf";
  ProcessResult r =
      Run({"-C", config_dir, "config", "save", "--url", "http://h", "--username", "u", "--password", "p"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "default:\n  URL:                 http://h\n  Username:            u\n  Password:            ********\n\n");
  EXPECT_EQ(Read(config_dir + "/config.json"),
            "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"http://h\",\n"
            "   \"username\": \"u\",\n   \"password\": \"p\"\n  }\n }\n}");

  // The default folder follows HOME.
  ASSERT_EQ(Run({"config", "save"}).status, 0);
  EXPECT_TRUE(fs::exists(dir_.path() + "/home/.config/.kv/config.json"));
}

// Standard input and error closed at start: the temporary configuration file
// must not take their numbers, or a line written to standard error would
// land in the saved file.
TEST_F(KvBinary, ConfigSaveWithStandardInputAndErrorClosedWritesTheConfigurationOnly) {
  const std::string config_dir = dir_.path() + "/conf";
  const ProcessResult r = kv::test::RunProcess(
      "/bin/sh",
      {"-c", "exec \"$0\" \"$@\" <&- 2>&-", KV_BINARY, "-C", config_dir, "config", "save", "--url", "http://y"},
      {{"HOME", dir_.path() + "/home"}});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Read(config_dir + "/config.json"),
            "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"http://y\"\n  }\n }\n}");
}

TEST_F(KvBinary, ConfigSaveRefusesAConfigurationFileTheUserMayNotWrite) {
  // Root may write every file: as root the test runs kv as nobody.
  const std::string config_dir = dir_.path() + "/conf";
  fs::create_directories(config_dir);
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(config_dir, fs::perms::all);  // the folder is no obstacle
  const std::string file = dir_.Write("conf/config.json", "{}");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);  // nobody's own file
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const std::vector<std::string> args{"-C", config_dir, "config", "save", "--url", "http://h"};
  std::vector<std::string> as_nobody{"--reuid=65534", "--regid=65534", "--clear-groups", KV_BINARY};
  as_nobody.insert(as_nobody.end(), args.begin(), args.end());
  ProcessResult r =
      geteuid() == 0 ? kv::test::RunProcess("setpriv", as_nobody, {{"HOME", dir_.path() + "/home"}}) : Run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "level=fatal msg=\"Can't run KV\" error=\"write " + file + ": Permission denied\"\n");
  EXPECT_EQ(Read(file), "{}");
  // Nothing but the file and the lock file the save took its turn on.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(config_dir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"config.json", "config.json.lock"}));
}

TEST_F(KvBinary, AConfigurationNameEndingInASlashIsNeitherReadNorSaved) {
  // "config.json/" names a folder: neither read as no file nor saved as
  // the file config.json.
  const std::string file = dir_.Write("conf/config.json", R"({"aliases": {"a": {"url": "http://a"}}})");
  const std::string refusal = "read " + file + "/: " + std::strerror(EISDIR);
  ProcessResult save = Run({"--config", file + "/", "config", "save", "--alias", "a2", "--url", "http://h"});
  EXPECT_EQ(save.status, 1);
  EXPECT_NE(save.err.find("error=\"not overwriting the configuration file " + file +
                          "/, which could not be read: " + refusal + "\"\n"),
            std::string::npos)
      << save.err;
  ProcessResult review = Run({"--config", file + "/", "config", "review"});
  EXPECT_EQ(review.status, 1);
  EXPECT_NE(review.err.find("msg=\"Can't load configuration file\" error=\"" + refusal + "\""), std::string::npos)
      << review.err;
  EXPECT_EQ(Read(file), R"({"aliases": {"a": {"url": "http://a"}}})");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path() + "/conf")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"config.json"});
}

// kv keeps the sdk's bound on an answer, 256 MiB: an answer that says it is
// longer is refused at its head, a success and an error answer alike.
TEST_F(KvBinary, AnAnswerPastTheBoundEndsTheRunWithStatus1) {
  for (const std::string status_line : {"200 OK", "404 Not Found"}) {
    SCOPED_TRACE(status_line);
    kvtest::RawServer server;
    ASSERT_TRUE(server.Start());
    server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, R"({"username":"u"})"));
    server.Enqueue("HTTP/1.1 " + status_line + "\r\nContent-Type: application/json\r\nContent-Length: " +
                   std::to_string((std::size_t{256} << 20) + 1) + "\r\n\r\n");
    ProcessResult r = Run({"--url", server.BaseURL(), "--access-token", "t", "task", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't list tasks\" error=\"GET \\\"" + server.BaseURL() +
                                "/api/v2/tasks?all=false\\\": the answer is larger than 256 MiB\"\n"))
        << r.err;
    EXPECT_EQ(server.RequestCount(), 2u);
  }
}

// Header and trailer lines count against a bound of their own, 1 MiB: an
// answer that sends them without end ends the run with status 1 at that
// bound, kv holding little more memory than for a small answer.
TEST_F(KvBinary, EndlessHeadersOrTrailersEndTheRunAtTheirBound) {
  const kvtest::HeaderList json{{"Content-Type", "application/json"}};
  const std::string user = kvtest::Answer(200, "OK", json, R"({"username":"u"})");
  const std::vector<std::string> list{"--url", "", "--access-token", "t", "task", "list"};
  auto run = [&](kvtest::RawServer& server) {
    std::vector<std::string> args = list;
    args[1] = server.BaseURL();
    return Run(args);
  };
  kvtest::RawServer plain_server;
  ASSERT_TRUE(plain_server.Start());
  plain_server.Enqueue(user);
  plain_server.Enqueue(kvtest::Answer(200, "OK", json, "{}"));
  ProcessResult plain = run(plain_server);
  ASSERT_EQ(plain.status, 0) << plain.err;

  const struct {
    std::string name;
    std::string head;
    std::string repeated;
  } cases[] = {
      {"endless trailers",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\n{}\r\n0\r\n",
       "X-T: " + std::string(100, 'd') + "\r\n"},
      {"an endless header line", "HTTP/1.1 200 OK\r\nX-Long: ", std::string(0x10000, 'd')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::RawServer server;
    ASSERT_TRUE(server.Start());
    server.Enqueue(user);
    server.EnqueueEndless(c.head, c.repeated);
    ProcessResult r = run(server);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't list tasks\" error=\"GET \\\"" + server.BaseURL() +
                                "/api/v2/tasks?all=false\\\": the answer's headers are larger than 1 MiB\"\n"))
        << r.err;
    EXPECT_LT(r.max_rss_kib, plain.max_rss_kib + 32 * 1024) << "KiB, against " << plain.max_rss_kib;
  }
}

// What kv holds to show an answer follows the answer's bytes: a service's
// long name is not copied into each of its nodes' rows, a text of broken
// UTF-8 costs a few times its bytes, a record costs the table little beyond
// its decoded model, indented JSON does not grow with the depth of what it
// shows, and a message quotes an excerpt of a huge value. Each run's peak
// stays within a fixed multiple of its answer's bytes above the peak of a
// run over an empty list, measured on kv alone (its output goes to
// /dev/null, for it may be far longer than the answer). The plain kv runs,
// optimised as users build it: the sanitizers' allocator holds memory of its
// own. Each multiple leaves room above what kv was seen to take.
TEST_F(KvBinary, MemoryFollowsTheAnswersBytesInTablesAndLists) {
  const kvtest::HeaderList json{{"Content-Type", "application/json"}};
  const std::string user = kvtest::Answer(200, "OK", json, R"({"username":"u"})");
  const std::string no_task = kvtest::Answer(404, "Not Found", json, R"({"message":"Task not found"})");
  const auto list_of = [](std::string_view element, size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i) list.append(i == 0 ? "" : ",").append(element);
    return list;
  };
  const std::string broken(std::size_t{4} << 20, '\xff');
  const std::string execution = "64ad00000000000000000001";
  // Strings short enough to be held in place, nested 500 levels deep: each
  // printed line carries 500 blanks of indent.
  std::string deep = R"({"tasks":[{"metadata":{"task":{"k":)" + std::string(500, '[');
  for (int i = 0; i < 120000; ++i) deep += i ? R"(,"abcdefghijklmn")" : R"("abcdefghijklmn")";
  deep += std::string(500, ']') + "}}}]}";

  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> answers_before;  // the user, a task not found
    std::string body;                         // the answer shown
    long multiple;                            // of the body's bytes, above an empty list's peak
    int status = 0;
    std::string err_part = {};
  };
  const Case cases[] = {
      {"a long name on many nodes",
       {"admin", "status"},
       {user},
       R"({"services":[{"name":")" + std::string(16 << 10, 'n') + R"(","nodes":[)" + list_of("{}", 4096) + "]}]}",
       256},
      {"many empty service nodes",
       {"admin", "status"},
       {user},
       R"({"services":[{"nodes":[)" + list_of("{}", 1 << 16) + "]}]}",
       100},
      {"many empty executions",
       {"task", "list-exec", execution},
       {user},
       R"({"task_executions":[)" + list_of("{}", 1 << 16) + "]}",
       100},
      {"invalid UTF-8 in a task list", {"task", "list"}, {user}, R"({"tasks":[{"name":")" + broken + R"("}]})", 10},
      {"invalid UTF-8 in processed nodes",
       {"task", "processed", execution},
       {user, no_task},
       R"({"task_nodes":[{"status":"copied","source_path":")" + broken + R"("}]})",
       8},
      {"invalid UTF-8 in a task list under --json",
       {"--json", "task", "list"},
       {user},
       R"({"tasks":[{"name":")" + broken + R"("}]})",
       12},
      {"invalid UTF-8 in labelled lines",
       {"task", "status", "e1"},
       {user, no_task},
       R"({"id":"e1","task":{"id":"t1","name":")" + broken + R"(","comment":"c"}})",
       8},
      {"invalid UTF-8 in labelled lines under --json",
       {"--json", "task", "status", "e1"},
       {user, no_task},
       R"({"id":"e1","task":{"id":"t1","name":")" + broken + R"(","comment":"c"}})",
       12},
      {"deep nesting under --json", {"--json", "task", "list"}, {user}, deep, 24},
      {"a huge number where a count belongs",
       {"task", "list"},
       {user},
       R"({"count":)" + std::string(8 << 20, '9') + R"(,"tasks":[]})",
       8,
       1,
       "cannot unmarshal number " + std::string(200, '9') + "... (8388408 more bytes) into field"},
  };

  const auto run = [&](const std::vector<std::string>& args, const std::vector<std::string>& answers) {
    kvtest::RawServer server;
    EXPECT_TRUE(server.Start());
    for (const std::string& answer : answers) server.Enqueue(answer);
    // kv's peak as /usr/bin/time, a small program, reports it: the peak a
    // child spawned by this test reports counts the test's own memory at the
    // spawn, which these answers make large.
    const std::string peak_file = dir_.path() + "/peak";
    std::vector<std::string> all{
        "-f", "%M", "-o", peak_file, KV_PLAIN_BINARY, "--url", server.BaseURL(), "--access-token", "t"};
    all.insert(all.end(), args.begin(), args.end());
    ProcessResult r =
        kv::test::RunProcess("/usr/bin/time", all, {{"HOME", dir_.path() + "/home"}},
                             {.output = kv::test::OutputTo::kDevNull, .timeout = std::chrono::minutes(3)});
    const std::string peak = dir_.Read(peak_file);
    // A failed run's report starts with the line "Command exited with non-zero status N".
    r.max_rss_kib = std::stol(peak.substr(peak.rfind('\n', peak.size() - 2) + 1));
    return r;
  };
  const ProcessResult empty = run({"task", "list"}, {user, kvtest::Answer(200, "OK", json, R"({"tasks":[]})")});
  ASSERT_EQ(empty.status, 0) << empty.err;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> answers = c.answers_before;
    answers.push_back(kvtest::Answer(200, "OK", json, c.body));
    const ProcessResult r = run(c.args, answers);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 1000);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err.substr(0, 1000);
    EXPECT_LT(r.err.size(), 1024u);
    const long answer_kib = static_cast<long>(c.body.size() >> 10);
    EXPECT_LT(r.max_rss_kib, empty.max_rss_kib + c.multiple * answer_kib)
        << "KiB, against " << empty.max_rss_kib << " KiB for an empty list and an answer of " << answer_kib << " KiB";
  }
}

// Under an address-space limit a run ends complete, with status 0, or with
// status 1 and a fatal line telling that memory ran out: never by a signal,
// never with its output cut short and status 0. Long texts make the answers
// (a list's cell, invalid UTF-8 in labelled lines), at limits from too small
// for them to plenty, placed above what kv needs to start on the machine
// that runs the test (its libraries alone take more on some systems than on
// others). The plain kv runs: the sanitizers' shadow memory alone passes any
// such limit.
TEST_F(KvBinary, RunsUnderAnAddressSpaceLimitEndCompleteOrTellThatMemoryRanOut) {
  const kvtest::HeaderList json{{"Content-Type", "application/json"}};
  const std::string user = kvtest::Answer(200, "OK", json, R"({"username":"u"})");
  const std::string list = kvtest::Answer(
      200, "OK", json, R"({"tasks":[{"id":"t1","name":")" + std::string(8 << 20, 'a') + R"(","comment":"c"}]})");
  const std::string no_task = kvtest::Answer(404, "Not Found", json, "{}");
  const std::string execution =
      kvtest::Answer(200, "OK", json,
                     R"({"id":"e1","task":{"id":"t1","name":")" + std::string(8 << 20, '\xff') +
                         R"(","comment":"c","created_by":"u"},"nodes_done":1,"nodes_todo":2,"progress":100})");
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> answers;
  } shapes[] = {
      {"task list", {"task", "list"}, {user, list}},
      {"task list --json", {"--json", "task", "list"}, {user, list}},
      {"task status", {"task", "status", "e1"}, {user, no_task, execution}},
      {"task status --json", {"--json", "task", "status", "e1"}, {user, no_task, execution}},
  };
  const std::string home = dir_.path() + "/home";
  const size_t need_mib = StartUpNeedMiB(home);
  ASSERT_GT(need_mib, 0u) << "the plain kv did not start under any limit";
  std::cout << "kv needs " << need_mib << " MiB of address space to start here\n";
  // Limits above what kv needs to start: the lowest too small for an 8 MiB
  // answer, the highest plenty.
  const size_t above_mib[] = {8, 24, 40, 56, 88, 480};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const ProcessResult complete = RunPlainUnderLimit(home, 0, shape.args, shape.answers);
    ASSERT_EQ(complete.status, 0) << complete.err;
    for (const size_t above : above_mib) {
      const size_t limit = need_mib + above;
      SCOPED_TRACE(std::to_string(limit) + " MiB, " + std::to_string(above) + " above the start's need");
      const ProcessResult r = RunPlainUnderLimit(home, limit << 10, shape.args, shape.answers);
      EXPECT_EQ(r.signal, 0);
      if (r.status == 0) {
        EXPECT_TRUE(r.out == complete.out) << r.out.size() << " bytes, not " << complete.out.size();
      } else {
        EXPECT_EQ(r.status, 1);
        const size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
        EXPECT_TRUE(r.err.ends_with("\n") && r.err.compare(last_line, 12, "level=fatal ") == 0 &&
                    r.err.find("out of memory", last_line) != std::string::npos)
            << r.err;
      }
      // Too small a limit for the answer fails; plenty does not.
      if (above == above_mib[0]) {
        EXPECT_EQ(r.status, 1);
      } else if (above == std::end(above_mib)[-1]) {
        EXPECT_EQ(r.status, 0);
      }
    }
  }
}

}  // namespace
