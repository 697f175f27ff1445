// The kv program run as a process: its real streams, its exit statuses, its
// name in the version line, a configuration file it may not write, closed
// standard streams, answers past the sdk's bounds, the memory it takes to
// show an answer, and memory running out (the live display's too), also
// with the C library's allocations failing one by one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "src/version.h"
#include "tests/fake/raw_server.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_process.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif
#ifndef KV_PLAIN_BINARY
#error "KV_PLAIN_BINARY must name a kv program built without the sanitizers"
#endif
#ifndef KV_FAILING_MALLOC
#error "KV_FAILING_MALLOC must name the library that fails kv's allocations (tools/failing_malloc)"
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

// A closed standard error fails a run only when a line that counts is lost:
// the info lines every connection writes change nothing, a warning does. A
// closed standard output fails the run whatever standard error does.
TEST_F(KvBinary, ALostInfoLineChangesNoStatusALostWarningOrResultDoes) {
  const kvtest::HeaderList json{{"Content-Type", "application/json"}};
  const std::string user = kvtest::Answer(200, "OK", json, R"({"username":"u"})");
  const std::string tasks = kvtest::Answer(200, "OK", json, R"({"tasks":[{"id":"t1","name":"nightly"}]})");
  const std::string config_dir = dir_.path() + "/conf";
  const struct {
    const char* name;
    const char* redirect;
    bool broken_configuration;  // its warning is written before the connection
    int status;
    bool table;
    std::string err_part;
  } cases[] = {
      {"standard error closed", "2>&-", false, 0, true, ""},
      {"standard error closed, a warning lost", "2>&-", true, 1, true, ""},
      {"standard output closed", ">&-", false, 1, false,
       "level=fatal msg=\"Can't run KV\" error=\"write standard output: Bad file descriptor\"\n"},
      {"both closed", ">&- 2>&-", false, 1, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config_dir);
    if (c.broken_configuration) dir_.Write("conf/config.json", "{");
    kvtest::RawServer server;
    ASSERT_TRUE(server.Start());
    server.Enqueue(user);
    server.Enqueue(tasks);
    const ProcessResult r =
        kv::test::RunProcess("/bin/sh",
                             {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirect, KV_BINARY, "-C", config_dir,
                              "--url", server.BaseURL(), "--access-token", "t", "task", "list"},
                             {{"HOME", dir_.path() + "/home"}});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.find("nightly") != std::string::npos, c.table) << r.out;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
  }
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
// shows, and a message quotes an excerpt of a huge value. Texts whose shown
// or escaped form is many times as long (DEL written as \u007f in JSON, a
// run of variation selectors each escaped on a terminal) are written as they
// are made: in JSON, in tables, in log lines, and on the live display through
// a pipe and on a terminal, where a node's path is cut to the width from its
// end. A value the command does not show (another pool's name, the map of
// an error answer) is not made into shown text, the destination pool's name
// goes into the task's name once, and an error's messages are quoted from
// the head of their join. Each run's peak stays within a fixed multiple of its
// answer's bytes above the peak of a run over an empty list, measured on the
// plain optimised kv alone, as users build it (the sanitizers' allocator holds
// memory of its own; its output goes to /dev/null, for it may be far longer
// than the answer, or to a terminal that reads it). Each multiple leaves room
// above what kv was seen to take.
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
  const std::string del(std::size_t{4} << 20, '\x7f');
  std::string selectors;  // U+E0100, written \U000e0100 on a terminal
  while (selectors.size() < (std::size_t{4} << 20)) selectors += "\xF3\xA0\x84\x80";
  const std::string execution = "64ad00000000000000000001";
  // One body that reads as a finished execution and as its processed nodes
  // (each reader skips the other's members), so that the display's reads,
  // which run side by side, may take the answers in any order.
  const auto progress_of = [&](const std::string& path) {
    return R"({"id":"e1","progress":32,"nodes_done":1,"nodes_todo":1,"size_done":5,"size_todo":5,)"
           R"("task_nodes":[{"id":"n1","status":"copied","size":5,"size_done":5,"destination_path":")" +
           path + R"("}]})";
  };
  const std::vector<std::string> display_args{"task", "status", "--progress", "--processed-nodes", "all", "e1"};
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
    int code = 200;                          // the answer's status
    std::vector<std::string> answers_after = {};
    bool terminal = false;                   // kv writes to a terminal
    bool short_err = true;                   // standard error stays a few lines
  };
  // A whole answer of small parts: an error answer whose `details` map holds
  // a million keys (its model is read, and its copies share it and its
  // body), and zeros nested in free-form metadata, one past a power of two
  // (an array's buffer then doubles; each element takes two words).
  const auto keys_of = [](int digits) {
    std::string body = R"({"details":{)";
    char key[24];
    for (int i = 0; i < 1000000; ++i) {
      std::snprintf(key, sizeof key, "%s\"k%0*d\":[]", i ? "," : "", digits, i);
      body += key;
    }
    return body + "}}";
  };
  const std::string many_keys = keys_of(7);
  const std::string many_longer_keys = keys_of(8);  // 15 bytes a key
  const std::string zeros = R"({"tasks":[{"id":"t1","metadata":{"task":{"k":[[[0)" + [] {
    std::string more;
    for (int i = 1; i < (1 << 22) + 1; ++i) more += ",0";
    return more;
  }() + "]]]}}}]}";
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
      {"DEL under --json", {"--json", "task", "list"}, {user}, R"({"tasks":[{"name":")" + del + R"("}]})", 8},
      {"variation selectors under --json",
       {"--json", "task", "list"},
       {user},
       R"({"tasks":[{"name":")" + selectors + R"("}]})",
       8},
      {"variation selectors in a table of services",
       {"admin", "status"},
       {user},
       R"({"services":[{"name":")" + selectors + R"(","nodes":[{}]}]})",
       8},
      {"variation selectors in processed nodes",
       {"task", "processed", execution},
       {user, no_task},
       R"({"task_nodes":[{"status":"copied","source_path":")" + selectors + R"("}]})",
       8},
      {"invalid UTF-8 in a log message", {"admin", "logs"}, {user}, R"({"logs":[{"msg":")" + broken + R"("}]})", 8},
      {"invalid UTF-8 in a server error's detail",
       {"admin", "status"},
       {user},
       R"({"detail":")" + broken + R"("})",
       8,
       1,
       "Can't list services: 500 Internal Server Error",
       500},
      // The line telling who is connected quotes an excerpt of the name.
      {"a user name of DEL", {"task", "list"}, {}, R"({"username":")" + del + R"("})", 8, 0, "", 200,
       {kvtest::Answer(200, "OK", json, R"({"tasks":[]})")}},
      {"a user name of invalid UTF-8", {"task", "list"}, {}, R"({"username":")" + broken + R"("})", 8, 0, "", 200,
       {kvtest::Answer(200, "OK", json, R"({"tasks":[]})")}},
      {"another pool's long name",
       {"cp", "--no-run", "cont1/reports", "kal://primary1/archive"},
       {user, kvtest::Answer(200, "OK", json, R"({"count":0,"pools":[]})"),
        kvtest::Answer(200, "OK", json, R"({"id":5,"name":"cont1"})")},
       R"({"count":2,"pools":[{"id":1,"name":"primary1","type":"primary"},{"id":2,"name":")" + broken +
           R"(","type":"primary"}]})",
       8,
       0,
       "",
       200,
       {kvtest::Answer(200, "OK", json, R"({"id":"t1","name":"n"})"), kvtest::Answer(200, "OK", json, "{}"),
        kvtest::Answer(200, "OK", json, "{}")}},
      // Listed first, the pool is the destination: its name is read where it
      // lies, and moved into the task's name, sent in a body of its size.
      {"a long pool name listed first",
       {"cp", "--no-run", "cont1/reports", "kal://primary1/archive"},
       {user, kvtest::Answer(200, "OK", json, R"({"count":0,"pools":[]})"),
        kvtest::Answer(200, "OK", json, R"({"id":5,"name":"cont1"})")},
       R"({"count":2,"pools":[{"id":2,"name":")" + broken +
           R"(","type":"primary"},{"id":1,"name":"primary1","type":"primary"}]})",
       8,
       0,
       "",
       200,
       {kvtest::Answer(200, "OK", json, R"({"id":"t1","name":"n"})"), kvtest::Answer(200, "OK", json, "{}"),
        kvtest::Answer(200, "OK", json, "{}")}},
      // An error's messages are quoted from the head of their join.
      {"invalid UTF-8 in an error's messages, reading an execution",
       {"task", "status", execution},
       {user, no_task},
       R"({"messages":[")" + broken + R"("]})",
       8,
       1,
       "... (12582714 more bytes)\"\n",
       404},
      {"invalid UTF-8 in an error's messages, listing executions",
       {"task", "list-exec", execution},
       {user},
       R"({"messages":[")" + broken + R"("]})",
       8,
       1,
       "... (12582714 more bytes)\"\n",
       404},
  };
  std::vector<Case> display_cases;
  const std::pair<std::string, const std::string*> display_texts[] = {
      {"DEL", &del}, {"variation selectors", &selectors}, {"invalid UTF-8", &broken}};
  for (const auto& [name, path] : display_texts) {
    for (const bool terminal : {false, true}) {
      const std::string answer = kvtest::Answer(200, "OK", json, progress_of(*path));
      display_cases.push_back(Case{.name = name + " in a node's path on the display" +
                                           (terminal ? " on a terminal" : " through a pipe"),
                                   .args = display_args,
                                   .answers_before = {user, no_task},
                                   .body = progress_of(*path),
                                   .multiple = 8,
                                   .answers_after = std::vector<std::string>(6, answer),
                                   .terminal = terminal});
    }
  }
  const Case more_cases[] = {
      {"a huge number where a count belongs",
       {"task", "list"},
       {user},
       R"({"count":)" + std::string(8 << 20, '9') + R"(,"tasks":[]})",
       8,
       1,
       "cannot unmarshal number " + std::string(200, '9') + "... (8388408 more bytes) into field"},
      {"a map of many keys in an error answer",
       {"task", "list"},
       {user},
       many_keys,
       10,
       1,
       "level=fatal msg=\"Can't list tasks\" error=\"404 Not Found\"",
       404},
      {"a map of many keys in an error answer to the user's read",
       {"task", "list"},
       {},
       many_longer_keys,
       8,
       1,
       "level=warning msg=\"Can't contact server: 404 Not Found\"",
       404},
      {"a map of many keys in an error answer to an execution's read",
       {"task", "status", execution},
       {user, no_task},
       many_longer_keys,
       8,
       1,
       "level=fatal msg=\"Can't run KV\" error=\"404 Not Found\"",
       404},
      {"a map of many keys in an error answer to a listing of executions",
       {"task", "list-exec", execution},
       {user},
       many_longer_keys,
       8,
       1,
       "level=fatal msg=\"Can't run KV\" error=\"404 Not Found\"",
       404},
      {"zeros nested in free-form metadata", {"task", "list"}, {user}, zeros, 24},
      {"zeros nested in free-form metadata under --json", {"--json", "task", "list"}, {user}, zeros, 24},
  };

  const auto run = [&](const std::vector<std::string>& args, const std::vector<std::string>& answers,
                       bool terminal = false) {
    kvtest::RawServer server;
    EXPECT_TRUE(server.Start());
    for (const std::string& answer : answers) server.Enqueue(answer);
    // kv's peak as /usr/bin/time, a small program, reports it: the peak a
    // child spawned by this test reports counts the test's own memory at the
    // spawn, which these answers make large.
    const std::string peak_file = dir_.path() + "/peak";
    std::vector<std::string> all{"-f",           "%M", "-o", peak_file, KV_PLAIN_BINARY, "--url", server.BaseURL(),
                                 "--access-token", "t"};
    all.insert(all.end(), args.begin(), args.end());
    const kv::test::Environment env{{"HOME", dir_.path() + "/home"}};
    ProcessResult r;
    if (terminal) {
      kv::test::TerminalProcess process("/usr/bin/time", all, env, 100, 24);
      r = process.Wait(std::chrono::minutes(3));
    } else {
      r = kv::test::RunProcess("/usr/bin/time", all, env,
                               {.output = kv::test::OutputTo::kDevNull, .timeout = std::chrono::minutes(3)});
    }
    const std::string peak = dir_.Read(peak_file);
    // A failed run's report starts with the line "Command exited with non-zero status N".
    r.max_rss_kib = std::stol(peak.substr(peak.rfind('\n', peak.size() - 2) + 1));
    return r;
  };
  const ProcessResult empty = run({"task", "list"}, {user, kvtest::Answer(200, "OK", json, R"({"tasks":[]})")});
  ASSERT_EQ(empty.status, 0) << empty.err;

  std::vector<const Case*> all_cases;
  for (const Case& c : cases) all_cases.push_back(&c);
  for (const Case& c : display_cases) all_cases.push_back(&c);
  for (const Case& c : more_cases) all_cases.push_back(&c);
  for (const Case* each : all_cases) {
    const Case& c = *each;
    SCOPED_TRACE(c.name);
    std::vector<std::string> answers = c.answers_before;
    answers.push_back(kvtest::Answer(c.code, c.code == 200 ? "OK" : c.code == 404 ? "Not Found" : "Internal Server Error", json, c.body));
    answers.insert(answers.end(), c.answers_after.begin(), c.answers_after.end());
    const ProcessResult r = run(c.args, answers, c.terminal);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 1000);
    // On a terminal both streams come together, as its output.
    const std::string& err = c.terminal ? r.out : r.err;
    EXPECT_NE(err.find(c.err_part), std::string::npos) << err.substr(0, 1000);
    if (!c.terminal && c.short_err) {
      EXPECT_LT(r.err.size(), 1024u);
    }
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
      200, "OK", json, R"({"tasks":[{"id":"t1","name":")" + std::string(16 << 20, 'a') + R"(","comment":"c"}]})");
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

  // An answer of 200 MiB under a limit below it: a task's (task status and
  // task processed of a task id) or the connection test's. Memory running
  // out there ends the run as out of memory, never as an answer: the task
  // id is not taken for an execution id (no execution of that id is asked
  // for, and no "execution not found"), and the connection test is not taken
  // for a refused method (no "No authentication method").
  const std::string task_id = "64ad0000000000000000000a";
  // An answer with 200 MiB of text between `head` and `tail`.
  const auto padded = [&](const std::string& head, const std::string& tail) {
    std::string body = head;
    body.append(std::size_t{200} << 20, 'a').append(tail);
    return kvtest::Answer(200, "OK", json, body);
  };
  const std::string huge_task =
      padded(R"({"id":")" + task_id + R"(","name":")", R"(","last_execution":{"id":"e1"}})");
  const std::string huge_user = padded(R"({"username":"u","pad":")", R"("})");
  const std::string nodes = kvtest::Answer(200, "OK", json, R"({"task_nodes":[]})");
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::vector<const std::string*> answers;
    std::vector<int> limits_mib;
  } large[] = {
      {"task status of a task id", {"task", "status", task_id}, {&user, &huge_task, &execution}, {128, 192}},
      {"task processed of a task id", {"task", "processed", task_id}, {&user, &huge_task, &nodes}, {128, 192}},
      {"the connection test", {"task", "list"}, {&huge_user, &list}, {128}},
  };
  auto run_large = [&](const auto& shape, int limit_mib, std::vector<kvtest::CapturedRequest>& requests) {
    kvtest::RawServer server;
    EXPECT_TRUE(server.Start());
    for (const std::string* answer : shape.answers) server.Enqueue(*answer);
    std::vector<std::string> args{
        "-c", (limit_mib == 0 ? "" : "ulimit -v " + std::to_string(limit_mib << 10) + " && ") + "exec \"$0\" \"$@\"",
        KV_PLAIN_BINARY, "--url", server.BaseURL(), "--access-token", "t"};
    args.insert(args.end(), shape.args.begin(), shape.args.end());
    ProcessResult r = kv::test::RunProcess("/bin/sh", args, {{"HOME", dir_.path() + "/home"}},
                                           {.timeout = std::chrono::minutes(2)});
    requests = server.Requests();
    return r;
  };
  for (const auto& shape : large) {
    SCOPED_TRACE(shape.name);
    std::vector<kvtest::CapturedRequest> requests;
    const ProcessResult complete = run_large(shape, 0, requests);
    ASSERT_EQ(complete.status, 0) << complete.err.substr(0, 1000);
    for (const int limit : shape.limits_mib) {
      SCOPED_TRACE(std::to_string(limit) + " MiB");
      const ProcessResult r = run_large(shape, limit, requests);
      EXPECT_EQ(r.signal, 0);
      if (r.status == 0) {
        EXPECT_TRUE(r.out == complete.out) << r.out.size() << " bytes, not " << complete.out.size();
      } else {
        EXPECT_EQ(r.status, 1);
        const size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
        EXPECT_TRUE(r.err.ends_with("\n") && r.err.compare(last_line, 12, "level=fatal ") == 0 &&
                    r.err.find("out of memory", last_line) != std::string::npos)
            << r.err.substr(0, 2000);
        EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err.substr(0, 2000);
        EXPECT_EQ(r.err.find("No authentication method"), std::string::npos) << r.err.substr(0, 2000);
      }
      for (const auto& request : requests) {
        EXPECT_FALSE(request.target.starts_with("/api/v2/task_executions/" + task_id)) << request.target;
      }
    }
  }
}

// The live display's node listing under an address-space limit, as a row of
// its own beside the table above: one node whose path takes 100 MiB. The run
// ends complete, the node shown and the execution printed, or with status 1
// and a fatal line telling that memory ran out: never with status 0 and the
// execution printed without the node, as when a listing that failed was
// passed over. (At 128 and 192 MiB the transport runs out of memory for the
// listing's answer, at 320 MiB the listing's decoding or drawing does, and
// the display ends on the exception.) The simulated server answers every
// listing the same, however many kv reads.
TEST_F(KvBinary, TheLiveDisplaysNodeListingUnderAnAddressSpaceLimitIsShownOrTellsThatMemoryRanOut) {
  constexpr size_t kPathBytes = size_t{100} << 20;
  const std::string file_name = "/report.pdf";
  kvtest::SimServer server;
  server.AddToken("t", "u");
  std::string execution;
  server.WithState([&](kvtest::SimState& state) {
    state.tasks.AddTask({{"id", "65a1b2c3d4e5f60718293a4b"}, {"name", "nightly"}, {"created_by", "u"}});
    execution =
        state.tasks.AddExecution("65a1b2c3d4e5f60718293a4b", {{0x20, 1000, 1000, 1, 1}},
                                 {{{"id", "n1"},
                                   {"destination_path", std::string(kPathBytes - file_name.size(), 'd') + file_name},
                                   {"status", "copied"},
                                   {"size", 1000},
                                   {"size_done", 1000}}});
  });
  ASSERT_EQ(server.Start(), std::nullopt);
  // An empty limit: none.
  const auto run = [&](const std::string& limit_kib) {
    return kv::test::RunProcess(
        "/bin/sh",
        {"-c", (limit_kib.empty() ? "" : "ulimit -v " + limit_kib + " && ") + "exec \"$0\" \"$@\"", KV_PLAIN_BINARY,
         "--url", server.BaseURL(), "--access-token", "t", "task", "status", "--progress", "--processed-nodes", "all",
         execution},
        {{"HOME", dir_.path() + "/home"}}, {.timeout = std::chrono::minutes(3)});
  };
  const std::string node_line_end = "ddd" + file_name + " 100.00% ";
  const std::string printed = "      Status: done\n";
  const ProcessResult complete = run("");
  ASSERT_EQ(complete.status, 0) << complete.err;
  EXPECT_NE(complete.out.find(node_line_end), std::string::npos);
  EXPECT_NE(complete.out.find(printed), std::string::npos)
      << complete.out.substr(complete.out.size() - std::min<size_t>(complete.out.size(), 1000));
  for (const int limit_mib : {128, 192, 320}) {
    SCOPED_TRACE(std::to_string(limit_mib) + " MiB");
    const ProcessResult r = run(std::to_string(limit_mib << 10));
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    if (r.status == 0) {
      EXPECT_NE(r.out.find(node_line_end), std::string::npos) << r.out.substr(0, 2000);
      EXPECT_NE(r.out.find(printed), std::string::npos) << r.out.substr(0, 2000);
    } else {
      EXPECT_EQ(r.status, 1);
      const size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
      EXPECT_TRUE(r.err.ends_with("\n") && r.err.compare(last_line, 12, "level=fatal ") == 0 &&
                  r.err.find("out of memory", last_line) != std::string::npos)
          << r.err.substr(0, 2000);
      EXPECT_EQ(r.out.find(printed), std::string::npos) << r.out.substr(0, 2000);
    }
  }
}

}  // namespace

namespace {

// What a run left on the server: the tasks it created (named `name`), or the
// executions of the task `task`, by id.
struct LeftOnServer {
  std::vector<std::string> tasks;
  std::vector<std::string> executions;
};

LeftOnServer Left(kvtest::SimServer& server, const std::string& name, const std::string& task) {
  LeftOnServer left;
  server.WithState([&](kvtest::SimState& state) {
    std::set<std::string> of = {task};
    for (const auto& held : state.tasks.tasks) {
      if (!name.empty() && held.record.value("name", "") == name) {
        left.tasks.push_back(held.Id());
        of.insert(held.Id());
      }
    }
    for (const auto& [id, execution] : state.tasks.executions) {
      if (of.contains(execution.task_id)) left.executions.push_back(id);
    }
  });
  return left;
}

}  // namespace

// kv under the limits a container or an administrator sets: no thread can
// be started (a limit of one process, as another user, since root is not
// held to it), or the address space runs short, at every 2,000 KiB from
// what kv needs to start to 20 MiB above it, where the live display's
// threads and reads no longer fit. `task run` and `cp` either end 0 having
// followed the run, or fail having created and started nothing, or fail
// naming on their fatal line every task and execution they left on the
// server, and never with the system's bare words for a refused thread. The
// runs go on side by side: each has a task of its own (task run) or a name
// of its own (cp).
TEST_F(KvBinary, UnderAProcessOrMemoryLimitARunIsFollowedOrItsFailureNamesWhatItLeft) {
  const size_t start_mib = StartUpNeedMiB(dir_.path() + "/home");
  ASSERT_GT(start_mib, 0u);
  std::vector<std::string> limits;  // "nproc", or a limit of the address space in KiB
  if (geteuid() == 0) limits.push_back("nproc");
  for (size_t kib = start_mib << 10; kib <= (start_mib + 20) << 10; kib += 2000) limits.push_back(std::to_string(kib));

  kvtest::SimServer server;
  server.AddToken("t", "u");
  server.AddContainer({11, "cont1"});
  server.AddPool({7, "primary1", "primary", "nas"});
  struct Run {
    std::string limit;
    std::vector<std::string> args;
    std::string name = {};  // the task a copy creates
    std::string task = {};  // the task run runs
    std::unique_ptr<kv::test::RunningProcess> process = {};
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < limits.size(); ++i) {
    // An object id of its own: 24 hexadecimal digits, the last two the run's.
    char last[3];
    std::snprintf(last, sizeof last, "%02x", static_cast<unsigned>(i & 0xff));
    const std::string task = std::string("65a1b2c3d4e5f607182930") + last;
    server.WithState([&](kvtest::SimState& state) {
      state.tasks.AddTask({{"id", task}, {"name", "run-" + limits[i]}, {"created_by", "u"}});
    });
    runs.push_back({.limit = limits[i], .args = {"task", "run", task}, .task = task});
    const std::string name = "copy-" + limits[i];
    runs.push_back(
        {.limit = limits[i], .args = {"cp", "--name", name, "cont1/reports", "kal://primary1/archive"}, .name = name});
  }
  ASSERT_EQ(server.Start(), std::nullopt);
  for (Run& run : runs) {
    std::vector<std::string> args;
    std::string program = "/bin/sh";
    if (run.limit == "nproc") {
      program = "/usr/bin/setpriv";
      args = {"--reuid=65534", "--regid=65534", "--clear-groups", "prlimit", "--nproc=1", "--", KV_PLAIN_BINARY};
    } else {
      args = {"-c", "ulimit -v " + run.limit + " && exec \"$0\" \"$@\"", KV_PLAIN_BINARY};
    }
    args.insert(args.end(), {"--url", server.BaseURL(), "--access-token", "t"});
    args.insert(args.end(), run.args.begin(), run.args.end());
    run.process = std::make_unique<kv::test::RunningProcess>(program, args, kv::test::Environment{{"HOME", "/nonexistent"}});
  }
  int followed = 0;
  for (Run& run : runs) {
    SCOPED_TRACE(run.limit + ": kv " + run.args[0] + " " + run.args[1]);
    const ProcessResult r = run.process->Wait(std::chrono::minutes(2));
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.err.find("error=\"Resource temporarily unavailable\""), std::string::npos) << r.err;
    if (run.limit == "nproc") {
      EXPECT_NE(r.err.find("Connected with user u"), std::string::npos) << r.err;
    }
    const LeftOnServer left = Left(server, run.name, run.task);
    if (r.status == 0) {
      ++followed;
      EXPECT_NE(r.out.find("      Status: done\n"), std::string::npos) << r.out;
      EXPECT_EQ(left.executions.size(), 1u);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    const size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
    ASSERT_EQ(r.err.compare(last_line, 12, "level=fatal "), 0) << r.err;
    const std::string fatal = r.err.substr(last_line);
    for (const std::string& task : left.tasks) {
      EXPECT_TRUE(fatal.find(" task_id=" + task) != std::string::npos ||
                  fatal.find(" task_name=" + run.name) != std::string::npos)
          << fatal;
    }
    for (const std::string& execution : left.executions) {
      EXPECT_NE(fatal.find(" execution_id=" + execution), std::string::npos) << fatal;
    }
  }
  // The limits reach from where a run is followed to where kv barely starts.
  EXPECT_GT(followed, 0);
}

// The plain kv (the sanitisers replace the allocator) with the library that
// fails its allocations preloaded: nothing of kv asks for memory before main
// (where running out could only abort); each of the first allocations
// failing, and all after it, ends the run with status 1 and the fatal line
// of memory that ran out, however early; one allocation failing anywhere in
// a run (a sample) never ends it by a signal, nor with status 1 unsaid,
// nor tells memory that ran out as another failure.
TEST_F(KvBinary, AllocationsThatFailEndTheRunWithItsStatusNeverBySignal) {
  kvtest::SimServer server;
  server.AddToken("t", "u");
  ASSERT_EQ(server.Start(), std::nullopt);
  const std::string count_file = dir_.path() + "/count";
  const auto run = [&](const std::vector<std::string>& args, const std::string& failing) {
    std::vector<std::string> all{"--url", server.BaseURL(), "--access-token", "t"};
    all.insert(all.end(), args.begin(), args.end());
    kv::test::Environment env{{"HOME", dir_.path() + "/home"}, {"LD_PRELOAD", KV_FAILING_MALLOC}};
    if (failing.empty()) {
      env["KV_COUNT_ALLOCATIONS"] = count_file;
    } else {
      env["KV_FAIL_ALLOCATION"] = failing;
    }
    return kv::test::RunProcess(KV_PLAIN_BINARY, all, env);
  };
  const std::string out_of_memory = "level=fatal msg=\"Can't run KV\" error=\"out of memory\"\n";
  // Memory that ran out told as another failure.
  const std::vector<std::string> misnamed = {"the answer's headers are larger than 1 MiB",
                                             "A memory function failed",
                                             "not an http or https address",
                                             "No URL set",
                                             "cannot set up the transfer",
                                             "HTTP client unavailable",
                                             "No authentication method available"};
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"task", "list"}}) {
    SCOPED_TRACE(args.back());
    const ProcessResult whole = run(args, "");
    ASSERT_EQ(whole.status, 0) << whole.err;
    // How many allocations after main, then how many calls of operator new
    // before it.
    const std::string counts = Read(count_file);
    const int total = std::stoi(counts);
    ASSERT_GT(total, 15);
    EXPECT_EQ(counts.substr(counts.find('\n') + 1), "0\n");
    for (int n = 1; n <= 15; ++n) {
      SCOPED_TRACE(n);
      const ProcessResult r = run(args, std::to_string(n) + "-");
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, out_of_memory);
    }
    // Every allocation of a short run, a sample of a longer one.
    for (int n = 1; n <= total; n += std::max(1, total / 150)) {
      SCOPED_TRACE(n);
      const ProcessResult r = run(args, std::to_string(n));
      EXPECT_EQ(r.signal, 0);
      if (r.status != 0) {
        EXPECT_EQ(r.status, 1);
        const size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
        EXPECT_EQ(r.err.compare(last_line, 12, "level=fatal "), 0) << r.err;
      }
      for (const std::string& words : misnamed) EXPECT_EQ(r.err.find(words), std::string::npos) << r.err;
    }
  }
}
