// kv-testserver as a program: announces its address once ready, serves the
// configured credentials, keeps connections and loses the answers it is
// told to, ends connections after so many requests and when idle, refuses
// bad options, and ends cleanly on SIGTERM.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sdk/core/ascii.h"
#include "tests/sim/http1_wire.h"
#include "tests/sim/wire_connection.h"
#include "tests/support/temp_dir.h"

namespace {

// The program is built next to this test, in the fake servers' folder.
std::filesystem::path ProgramPath() {
  // The link names the running test binary itself, so the program is found whatever directory the
  // test is started from. This relies on the proc file system of Linux.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "fake" / "kv-testserver";
}

// Owns one child process and the read end of a pipe attached to its standard output. A test starts
// it, reads the announced line, and then signals and waits for it; if a test leaves early, the
// destructor kills and reaps what is still running.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    // The program name has to go in before any pointer is taken, as inserting moves the strings
    // that argv will point into.
    args.insert(args.begin(), ProgramPath().string());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child: its standard output becomes the pipe, it drops the read
    // end it has no use for, and its error messages are discarded.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // On failure the content of pid_ is unspecified, so it is set back to the value that means no
    // child.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's copy of the write end is closed by now. While it stayed open, ReadLine could
    // not see the end of output after the child exits.
    out_ = fds[0];
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      // Reaps the killed child so that no zombie stays behind; SIGKILL cannot be caught, so the
      // wait ends.
      Wait();
    }
    if (out_ >= 0) ::close(out_);
  }

  // The first line of standard output; empty at its end, or when nothing
  // came for a minute (only a guard against a hang: the program starts far
  // sooner, even on a busy machine).
  std::string ReadLine() {
    std::string line;
    char c;
    // Bytes are read one at a time so that nothing after the newline is taken from the pipe.
    pollfd readable{out_, POLLIN, 0};
    while (::poll(&readable, 1, 60'000) == 1 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // The exit status, or -1 when the program did not exit normally.
  int Wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    // Once reaped, the number may be given to another process; clearing it keeps the destructor
    // from killing that one.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(TestServerProgramTest, AnnouncesServesAndStopsOnSigterm) {
  ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath();
  // Only the first colon separates user and password, so the password here is pw:x, as the login
  // below confirms.
  Program program({"--token", "tok", "--user", "ann:pw:x"});
  ASSERT_GT(program.pid(), 0);
  // Waits for the announcement, which comes once the server is ready, so the requests below cannot
  // arrive too early.
  std::string line = program.ReadLine();
  ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
  std::string url = line.substr(std::string("listening on ").size());

  httplib::Client client(url);
  auto token = client.Get("/api/v2/users/me", {{"Authorization", "Bearer tok"}});
  ASSERT_TRUE(token);
  EXPECT_EQ(token->status, 200);
  client.set_basic_auth("ann", "pw:x");
  auto password = client.Get("/api/v2/users/me");
  ASSERT_TRUE(password);
  EXPECT_EQ(password->status, 200);

  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  // Death by the signal itself would give -1, so 0 shows that the program handled SIGTERM and
  // exited on its own.
  EXPECT_EQ(program.Wait(), 0);
}

TEST(TestServerProgramTest, SeedsStorageRecords) {
  // The name comes last in each option and keeps any further colons: this pool has id 7, type
  // primary, content tape and name p:1.
  Program program({"--token", "tok", "--pool", "7:primary:tape:p:1", "--container", "10:my:cont", "--cloud-connector",
                   "20:k", "--nas", "30:n"});
  std::string line = program.ReadLine();
  ASSERT_TRUE(line.starts_with("listening on ")) << line;
  httplib::Client client(line.substr(std::string("listening on ").size()));
  auto body = [&](const std::string& path) {
    auto answer = client.Get(path, {{"Authorization", "Bearer tok"}});
    return answer ? std::to_string(answer->status) + " " + answer->body : "no answer";
  };
  EXPECT_EQ(body("/api/v2/pools/p:1"),
            R"(200 {"comment":"pool p:1","content":"tape","id":7,"name":"p:1","storage_id":1,"type":"primary"})");
  EXPECT_EQ(body("/api/v2/containers/my:cont").substr(0, 4), "200 ");
  EXPECT_EQ(body("/api/v2/cloud_connectors/20"), R"(200 {"id":20,"name":"k"})");
  EXPECT_EQ(body("/api/v2/nas/n"), R"(200 {"id":30,"name":"n"})");
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.Wait(), 0);
}

TEST(TestServerProgramTest, HelpAfterOtherOptionsPrintsTheUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"--demo", "--help"}, {"--demo", "-h"}}) {
    SCOPED_TRACE(args.back());
    Program program(args);
    EXPECT_TRUE(program.ReadLine().starts_with("usage: kv-testserver ")) << args.size();
    // No signal is sent here: the program must end by itself, even after --demo.
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST(TestServerProgramTest, KeepsConnectionsAndLosesTheNamedAnswers) {
  kv::test::TempDir dir("kv-testserver");
  const std::string journal = dir.path() + "/journal";
  Program program({"--keep-alive", "--token", "tok", "--journal", journal, "--lose-answer", "POST:/api/v2/tasks"});
  std::string line = program.ReadLine();
  ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
  const int port = std::stoi(line.substr(line.rfind(':') + 1));
  const std::string token = "Authorization: Bearer tok\r\n";

  auto connection = kvtest::WireConnection::Open(port);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->Write(kvtest::Http1Request("GET", "/api/v2/users/me", token)));
  EXPECT_EQ(kvtest::ReadHttp1Answer(*connection).status, 200);
  ASSERT_TRUE(connection->Write(kvtest::Http1Request("POST", "/api/v2/tasks", token, R"({"name":"lost"})")));
  // Not a single byte comes back, not even a status line, yet the checks below show that the
  // request was received and carried out.
  EXPECT_EQ(kvtest::ReadHttp1Answer(*connection).bytes, "");
  EXPECT_EQ(dir.Read(journal), "GET /api/v2/users/me\nPOST /api/v2/tasks\n");

  auto again = kvtest::WireConnection::Open(port);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->Write(kvtest::Http1Request("GET", "/api/v2/tasks?all=true", token)));
  // The task exists although its creation was never confirmed, which is the situation a client
  // meets when it considers a retry.
  EXPECT_NE(kvtest::ReadHttp1Answer(*again).body.find("\"lost\""), std::string::npos);
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.Wait(), 0);
}

TEST(TestServerProgramTest, EndsConnectionsAfterTheirRequestsAndWhenIdle) {
  Program program({"--keep-alive", "--requests-per-connection", "2", "--idle-close", "200", "--token", "tok"});
  std::string line = program.ReadLine();
  ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
  const int port = std::stoi(line.substr(line.rfind(':') + 1));
  const std::string token = "Authorization: Bearer tok\r\n";
  char byte;

  auto rotated = kvtest::WireConnection::Open(port);
  ASSERT_TRUE(rotated);
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(rotated->Write(kvtest::Http1Request("GET", "/api/v2/users/me", token)));
    const kvtest::Http1Answer answer = kvtest::ReadHttp1Answer(*rotated);
    EXPECT_EQ(answer.status, 200);
    // Only the last permitted answer may announce the close: with a limit of 2, the first answer
    // must not carry the header and the second must.
    EXPECT_EQ(sdk::ContainsFoldAscii(answer.head, "connection: close"), i == 2) << answer.head;
  }
  // Zero bytes mean the server closed the connection; the TimedOut check rules out that the read
  // merely gave up waiting.
  EXPECT_EQ(rotated->Read(&byte, 1), 0u);
  EXPECT_FALSE(rotated->TimedOut());

  // The server's wait begins after this, at the accept.
  const auto start = std::chrono::steady_clock::now();
  auto idle = kvtest::WireConnection::Open(port);
  ASSERT_TRUE(idle);
  // Nothing was sent on this connection, so the idle limit has to apply even before a first
  // request.
  EXPECT_EQ(idle->Read(&byte, 1), 0u);
  EXPECT_FALSE(idle->TimedOut());
  // Only the lower bound is checked, since a busy machine may close the connection later than
  // asked.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.Wait(), 0);
}

TEST(TestServerProgramTest, RefusesWhatItCannotServe) {
  struct Case {
    std::vector<std::string> args;
    int status;  // 2 for a usage error, 1 for a server that cannot start
  };
  // The refused host is the only case with status 1: its options are well formed, and the failure
  // comes when the server starts. The others are rejected as options, among them zero, negative
  // and fractional counts, a number with a unit, and a lost answer without a method, with a
  // lower-case method or without a leading slash.
  for (const Case& c :
       {Case{{"--host", "0.0.0.0"}, 1}, Case{{"--port", "70000"}, 2}, Case{{"--user", "no-colon"}, 2},
        Case{{"--pool", "x:primary:tape:p"}, 2}, Case{{"--pool", "7:primary"}, 2}, Case{{"--container", "no-id"}, 2},
        Case{{"--nas", "-1:n"}, 2}, Case{{"--lose-answer", "PUT"}, 2}, Case{{"--lose-answer", "put:/api/v2/tasks"}, 2},
        Case{{"--lose-answer", "PUT:api/v2/tasks"}, 2}, Case{{"--lose-answer", ":/api/v2/tasks"}, 2},
        Case{{"--idle-close", "0"}, 2}, Case{{"--idle-close", "-200"}, 2}, Case{{"--idle-close", "200ms"}, 2},
        Case{{"--requests-per-connection", "0"}, 2}, Case{{"--requests-per-connection", "-1"}, 2},
        Case{{"--requests-per-connection", "2.5"}, 2}, Case{{"--unknown", "1"}, 2}}) {
    // Relies on each case having at least two arguments.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Program program(c.args);
    // An empty line means that the output ended without an announcement, so the program never
    // claimed to be listening.
    EXPECT_EQ(program.ReadLine(), "");
    EXPECT_EQ(program.Wait(), c.status);
  }
}

}  // namespace
