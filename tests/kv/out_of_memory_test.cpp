// Memory that cannot be had, made to fail on purpose (failing_allocations.h):
// a shown value's copy then fails as an ordinary exception, a string
// stream's text is never cut short silently, and a failed stream fails the
// run. A whole run of kv whose N-th allocation fails, or every one from it
// on, ends with status 1 and a fatal line that says so and names the work
// it made, written without memory; one whose result was written whole
// still succeeds. (kv under a real address-space limit and with its C
// library's allocations failing: tests/e2e/kv_binary_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "sdk/core/http.h"
#include "src/client/connection/http_client.h"
#include "src/client/formatter/value.h"
#include "src/client/output/colors.h"
#include "src/client/output/output_failure.h"
#include "src/client/output/stream_write.h"
#include "src/client/output/text_stream.h"
#include "src/client/started_work.h"
#include "src/commands/app.h"
#include "src/commands/exit_status.h"
#include "src/commands/platform_seams.h"
#include "src/utils/console.h"
#include "src/utils/logger.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/kv/failing_allocations.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace kv::client {
namespace {

using test::FailingAllocationAt;
using test::FailingAllocations;

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(OutOfMemory, AShownValueWhoseCopyFailsThrowsAndLeavesItsTargetAsItWas) {
  using formatter::Value;
  const Value text(std::string(2 * kMiB, 'x'));
  const Value list(Value::List{1, text});
  Value target("kept");
  FailingAllocations failing(kMiB);
  EXPECT_THROW(Value copy(text), std::bad_alloc);
  EXPECT_THROW(Value copy(list), std::bad_alloc);
  // A row built from an initializer list copies each cell.
  EXPECT_THROW((std::vector<Value>{"a", text}), std::bad_alloc);
  EXPECT_THROW(target = text, std::bad_alloc);
  EXPECT_EQ(target, Value("kept"));
}

TEST(OutOfMemory, AStringStreamThatCannotGrowThrowsInsteadOfCuttingItsText) {
  const std::string long_text(4 * kMiB, 'x');
  FailingAllocations failing(kMiB);
  EXPECT_THROW(TextOf([&](std::ostream& out) { out << "head " << long_text << " tail\n"; }), std::bad_alloc);
}

// A stream that failed with no write failing (the failure a string stream
// or a filter swallowed) fails the run.
TEST(OutOfMemory, AFailedStreamFailsTheRun) {
  TestConsole console;
  EXPECT_FALSE(OutputFailure(console));
  console.Out() << "part";
  console.Out().setstate(std::ios::badbit);
  const auto failure = OutputFailure(console);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, cli::Failure::Kind::kOrdinary);
  EXPECT_EQ(failure->message, "write standard output: the output could not be made in full");
}

// The colour filter the live display writes through off a terminal asks
// for memory for what it lets through: when it cannot have it, the write is
// told as memory that ran out, never as an output that failed; an output
// that fails is still told as such.
TEST(OutOfMemory, AWriteThroughTheColourFilterThatRunsOutIsNoFailedOutput) {
  const std::string frame = "\x1b[32mcopied\x1b[0m /src/a -> /dst/a " + std::string(300, '#') + "\n";
  const auto write_frame = [&frame](std::ostream& out) { out << frame; };
  {
    std::ostringstream target;
    ColorStrippingStream plain(target);
    {
      const FailingAllocationAt failing(1);
      EXPECT_EQ(WriteAndFlush(plain, write_frame), StreamWrite::kOutOfMemory);
    }
    EXPECT_TRUE(target.good());
    EXPECT_EQ(target.str(), "");
    // Neither stream failed: the next text goes through.
    EXPECT_EQ(WriteAndFlush(plain, write_frame), StreamWrite::kWritten);
    EXPECT_EQ(target.str(), StripColors(frame));
  }
  {
    std::ostringstream target;
    ColorStrippingStream plain(target);
    EXPECT_EQ(WriteAndFlush(plain, write_frame), StreamWrite::kWritten);
    EXPECT_EQ(target.str(), StripColors(frame));
    target.setstate(std::ios::badbit);  // closed, as a pipe whose reader left
    EXPECT_EQ(WriteAndFlush(plain, write_frame), StreamWrite::kFailed);
    EXPECT_FALSE(plain.good());
  }
}

// A console whose streams write into room of their own, asking for no
// memory: what a run writes while every allocation fails is kept.
class RoomConsole final : public Console {
 public:
  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  bool OutIsTerminal() const override { return false; }
  bool ErrIsTerminal() const override { return false; }
  std::string OutText() const { return out_buffer_.Text(); }
  std::string ErrText() const { return err_buffer_.Text(); }

 private:
  class Room final : public std::streambuf {
   public:
    Room() { setp(room_.data(), room_.data() + room_.size()); }
    std::string Text() const { return std::string(pbase(), pptr()); }

   private:
    std::array<char, 1 << 16> room_{};
  };
  Room out_buffer_;
  Room err_buffer_;
  std::ostream out_{&out_buffer_};
  std::ostream err_{&err_buffer_};
};

// The log form of a line, as FormatLogLine makes it with memory to spare.
std::string FatalLine(const StartedWork& work) {
  LogFields fields = work.Fields();
  fields["error"] = "out of memory";
  return FormatLogLine(LogLevel::kFatal, commands::kRunFailure, fields);
}

// An HTTP client whose making ran out of memory fails each call as out of
// memory, so that no caller takes it for a server it cannot reach (and,
// say, tries another way to log in).
TEST(OutOfMemory, AnHttpClientWhoseMakingRanOutFailsEachCallAsOutOfMemory) {
  sdk::HttpRequest request;
  request.Method = "GET";
  request.URL = "http://127.0.0.1:1/api/v2/users/me";  // nothing listens: a client that was made cannot connect
  std::size_t allocations = 0;
  {
    const test::FailingAllocationAt counting(0);
    const std::shared_ptr<sdk::HttpClient> client = sdk::NewCurlHttpClient({});
    allocations = counting.Counted();
  }
  ASSERT_GT(allocations, 0u);
  int ran_out = 0;
  for (std::size_t nth = 1; nth <= allocations; ++nth) {
    SCOPED_TRACE(nth);
    std::shared_ptr<sdk::HttpClient> client;
    {
      const test::FailingAllocationAt failing(nth);
      client = sdk::NewCurlHttpClient({});
    }
    ASSERT_NE(client, nullptr);
    const auto answer = client->Do(request);
    ASSERT_FALSE(answer);
    if (!answer.error().IsOutOfMemory()) continue;  // made whole: it could not connect
    ++ran_out;
    EXPECT_EQ(answer.error().Text(), "GET \"http://127.0.0.1:1/api/v2/users/me\": out of memory");
  }
  EXPECT_GT(ran_out, 0);
}

// The trusted roots' folder read with each allocation failing in turn: the
// same texts and no error, or std::bad_alloc; never an end of the program
// while the folder is listed, nor a folder read short.
TEST(OutOfMemory, TheRootsFolderReadWithoutTheMemoryItNeedsThrows) {
  const test::TempDir dir("kv-roots");
  for (const char* name : {"b.pem", "a.pem", "c.crt"}) dir.Write(std::string("certs/CAs/") + name, name);
  std::size_t allocations = 0;
  RootCAs all;
  {
    const test::FailingAllocationAt counting(0);
    all = LoadCAs(dir.path());
    allocations = counting.Counted();
  }
  ASSERT_EQ(all.pem_texts, (std::vector<std::string>{"a.pem", "b.pem", "c.crt"}));
  ASSERT_GT(allocations, 3u);
  for (const bool from_then_on : {false, true}) {
    int ran_out = 0;
    for (std::size_t nth = 1; nth <= allocations; ++nth) {
      SCOPED_TRACE(std::to_string(nth) + (from_then_on ? " and every one after it" : ""));
      std::optional<RootCAs> read;
      try {
        const test::FailingAllocationAt failing(nth, from_then_on);
        read = LoadCAs(dir.path());
      } catch (const std::bad_alloc&) {
        ++ran_out;
        continue;
      }
      EXPECT_EQ(read->pem_texts, all.pem_texts);
      EXPECT_FALSE(read->error);
      EXPECT_FALSE(read->too_large);
    }
    EXPECT_GT(ran_out, 0);
  }
}

TEST(OutOfMemory, TheLastLineNamesTheWorkAsEveryLineDoesWithoutAskingForMemory) {
  const std::string long_name = "name " + std::string(300, 'n') + " http://u:secret@host/";
  // The ids an answer gives, made before any allocation fails.
  const std::string task = "65a1b2c3d4e5f60718293a4c";
  const std::string execution = "6b2357690000000000000024";
  const std::string defer = "dfr-343";
  const std::string odd_execution = "exe\x01\xff \xc3\xa9\xe2\x80\x8b\xc2\x85 http://u:pw@h";
  const std::string odd_defer = "d=1 ftp://a:b@c";
  // The longest ids noted in their room: one whose every byte is escaped,
  // one masked as much as an id of that size can be.
  const std::string escaped = std::string(StartedWork::kIdRoom, '\xff');
  std::string masked = "u:p@";
  while (masked.size() + 5 <= StartedWork::kIdRoom) masked.insert(0, "a://:");
  std::string masked_words = "u:@";
  while (masked_words.size() + 6 <= StartedWork::kIdRoom) masked_words.insert(0, "a://: ");
  const struct {
    std::string name;
    // Noted before a request, with memory; and from an answer, while every
    // allocation fails.
    std::function<void(StartedWork&)> sending;
    std::function<void(StartedWork&)> read;
  } cases[] = {
      {"nothing made", [](StartedWork&) {}, [](StartedWork&) {}},
      {"a task sent by its name", [](StartedWork& w) { w.SendingTask("my task"); }, [](StartedWork&) {}},
      {"a long name, masked and cut", [&](StartedWork& w) { w.SendingTask(long_name); }, [](StartedWork&) {}},
      {"a task created and run", [](StartedWork& w) { w.SendingTask("n"); },
       [&](StartedWork& w) {
         w.Created(task);
         w.Started(execution);
       }},
      {"a deferred run", [&](StartedWork& w) { w.SendingRun(task); }, [&](StartedWork& w) { w.Deferred(defer); }},
      {"ids to quote, escape and mask", [](StartedWork& w) { w.SendingRun("run \"this\"\tnow"); },
       [&](StartedWork& w) {
         w.Started(odd_execution);
         w.Deferred(odd_defer);
       }},
      {"the longest ids", [](StartedWork&) {},
       [&](StartedWork& w) {
         w.Created(masked);
         w.Started(escaped);
         w.Deferred(masked_words);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RoomConsole console;
    Logger logger(console);
    StartedWork work;
    c.sending(work);
    {
      FailingAllocationAt failing(1, true);
      c.read(work);
      work.WriteOutOfMemoryLine(logger, commands::kRunFailure);
      EXPECT_EQ(failing.Counted(), 0u);
    }
    EXPECT_EQ(console.ErrText(), FatalLine(work));
    EXPECT_FALSE(logger.LostMessage());
  }
  // The line a run that made nothing ends with when it could not even make
  // its StartedWork.
  EXPECT_EQ(commands::kOutOfMemoryLine, FatalLine(StartedWork()));
}

constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";

// kv runs against the simulated server, in process, with this thread's
// allocations failing on purpose while it runs.
class KvShortOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("tok", "ann");
    server_.AddContainer({10, "cont1"});
    server_.AddPool({2, "primary1", "primary", "tape"});
    server_.WithState([](kvtest::SimState& state) {
      state.tasks.AddTask({{"id", kTask}, {"name", "n"}, {"created_by", "ann"}});
    });
    ASSERT_EQ(server_.Start(), std::nullopt);
    clock_->SetRealPace(1000);
  }

  struct Result {
    int status = 0;
    std::string out;
    std::string err;
    std::size_t allocations = 0;  // counted while it ran
  };

  // kv with `args`: its `nth` allocation fails (every one from it on with
  // `from_then_on`; none for 0); or, when `short_after` is not empty, every
  // one fails from the call after the one whose method and path start as
  // `short_after`, which is answered; or, with `once_after` too, only the
  // `once_after`-th after that call's answer.
  Result Kv(const std::vector<std::string>& args, std::size_t nth, bool from_then_on = false,
            const std::string& short_after = "", std::size_t once_after = 0) {
    std::vector<std::string> line{"-C", dir_.path(), "--url", server_.BaseURL(), "--access-token", "tok"};
    line.insert(line.end(), args.begin(), args.end());
    RoomConsole console;
    Logger logger(console);
    Seams seams = commands::PlatformSeams(console, logger);
    const std::map<std::string, std::string> env{{"HOME", dir_.path()}, {"TZ", "UTC"}};
    seams.env = [env](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional(it->second);
    };
    seams.clock = clock_;
    std::optional<FailingAllocationAt> failing;
    if (!short_after.empty()) {
      seams.make_http_client = [&failing, short_after, once_after](const sdk::HttpClientSettings& settings) {
        return std::make_shared<ShortAfterClient>(sdk::NewCurlHttpClient(settings), short_after, once_after, failing);
      };
    }
    Result result;
    failing.emplace(nth, from_then_on);
    result.status = commands::RunKv("kv", line, seams);
    result.allocations = failing->Counted();
    failing.reset();
    result.out = console.OutText();
    result.err = console.ErrText();
    return result;
  }

  // The ids of the tasks and executions the server holds.
  std::vector<std::string> Held(bool executions) {
    std::vector<std::string> held;
    server_.WithState([&](kvtest::SimState& state) {
      if (executions) {
        for (const auto& [id, execution] : state.tasks.executions) held.push_back(id);
      } else {
        for (const auto& task : state.tasks.tasks) held.push_back(task.Id());
      }
    });
    return held;
  }

  // How many sources and destinations the server holds for a task.
  std::pair<std::size_t, std::size_t> PartsOf(const std::string& task) {
    std::pair<std::size_t, std::size_t> counts;
    server_.WithState([&](kvtest::SimState& state) {
      const kvtest::TaskParts& parts = state.task_creation.parts[task];
      counts = {parts.sources.size(), parts.destinations.size()};
    });
    return counts;
  }

 private:
  // Hands every call to the server; from the call after the one `after`
  // names on, every allocation of the calling thread fails; or, with
  // `once_after`, only that one after the answer of the call `after` names.
  class ShortAfterClient final : public sdk::HttpClient {
   public:
    ShortAfterClient(std::shared_ptr<sdk::HttpClient> server, std::string after, std::size_t once_after,
                     std::optional<FailingAllocationAt>& failing)
        : server_(std::move(server)), after_(std::move(after)), once_after_(once_after), failing_(failing) {}

    sdk::Expected<sdk::HttpResponse> Do(const sdk::HttpRequest& request) override {
      if (answered_ && once_after_ == 0) {
        failing_.reset();
        failing_.emplace(1, true);
      }
      const std::string call = request.Method + " " + request.URL.substr(request.URL.find("/api/v2/"));
      const bool named = !answered_ && call.starts_with(after_);
      answered_ = answered_ || named;
      auto answer = server_->Do(request);
      if (named && once_after_ > 0) {
        failing_.reset();
        failing_.emplace(once_after_);
      }
      return answer;
    }

   private:
    std::shared_ptr<sdk::HttpClient> server_;
    std::string after_;
    std::size_t once_after_;
    std::optional<FailingAllocationAt>& failing_;
    bool answered_ = false;
  };

  test::TempDir dir_{"kv-short"};
  kvtest::SimServer server_;
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
};

// The last line of a text, without its line break.
std::string LastLine(const std::string& text) {
  if (text.empty()) return "";
  const size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

TEST_F(KvShortOfMemory, AFailureAmongTheFirstAllocationsEndsWithStatus1AndSaysSo) {
  for (std::size_t nth = 1; nth <= 12; ++nth) {
    for (const bool from_then_on : {false, true}) {
      SCOPED_TRACE(testing::Message() << "allocation " << nth << (from_then_on ? " on" : ""));
      const Result r = Kv({"task", "list"}, nth, from_then_on);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, commands::kOutOfMemoryLine);
    }
  }
}

TEST_F(KvShortOfMemory, AFailureAmongTheLastAllocationsOfAWholeRunLeavesItsSuccessOrTellsIt) {
  const struct {
    std::vector<std::string> args;
    std::string result;  // what the whole result holds
  } cases[] = {
      {{"task", "run", "--defer", kTask}, "Defer ID: "},
      {{"task", "run", "--progress=false", kTask}, "Status: "},
      {{"task", "list"}, "NUMBER OF TASK(S)"},
      {{"cp", "--progress=false", "--name", "NAME", "cont1/reports", "kal://primary1/archive"}, "Status: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Result whole = Kv(c.args, 0);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_NE(whole.out.find(c.result), std::string::npos) << whole.out;
    for (std::size_t nth = whole.allocations - 5; nth <= whole.allocations; ++nth) {
      SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << whole.allocations);
      const Result r = Kv(c.args, nth);
      if (r.status == 0) {
        EXPECT_NE(r.out.find(c.result), std::string::npos) << r.out;
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(LastLine(r.err).starts_with("level=fatal ")) << r.err;
      }
    }
  }
}

TEST_F(KvShortOfMemory, ARunKeptShortOfMemoryAfterItStartedWorkNamesIt) {
  const struct {
    std::vector<std::string> args;
    std::string short_after;
    const char* last_line;  // TASK, EXECUTION: the ids the run made or ran
  } cases[] = {
      {{"task", "run", "--progress=false", kTask},
       "PUT /api/v2/tasks/",
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" execution_id=EXECUTION task_id=TASK\n"},
      {{"cp", "--progress=false", "--name", "NAME", "cont1/reports", "kal://primary1/archive"},
       "PUT /api/v2/tasks/",
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" execution_id=EXECUTION task_id=TASK\n"},
      {{"cp", "--progress=false", "--name", "NAME", "cont1/reports", "kal://primary1/archive"},
       "POST /api/v2/tasks",
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" task_id=TASK\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " short after " + c.short_after);
    const std::vector<std::string> tasks = Held(false);
    const std::vector<std::string> executions = Held(true);
    const Result r = Kv(c.args, 0, false, c.short_after);
    EXPECT_EQ(r.status, 1);
    std::string expected = c.last_line;
    const auto new_one = [](const std::vector<std::string>& before, const std::vector<std::string>& after) {
      std::string found;
      for (const std::string& id : after) {
        if (std::find(before.begin(), before.end(), id) == before.end()) found = id;
      }
      return found;
    };
    const std::string task = c.args[0] == "cp" ? new_one(tasks, Held(false)) : kTask;
    const std::string execution = new_one(executions, Held(true));
    for (const auto& [word, id] : {std::pair<std::string, std::string>{"TASK", task}, {"EXECUTION", execution}}) {
      if (auto at = expected.find(word); at != std::string::npos) {
        EXPECT_FALSE(id.empty()) << word;
        expected.replace(at, word.size(), id);
      }
    }
    EXPECT_EQ(LastLine(r.err), expected) << r.err;
  }
}

// cp with one of its own allocations failing once, at each point after the
// answer that made its task: where the failure comes once its id was read
// and before the task's parts are all attached, the task is removed and the
// run ends as out of memory, saying nothing of a task left; where it comes
// after, the whole task stays, and a failed run names it.
TEST_F(KvShortOfMemory, CopyRemovesItsTaskWhenMemoryRunsOutBeforeItsPartsAreAttached) {
  const std::vector<std::string> args{"cp", "--no-run", "--name", "NAME", "cont1/reports", "kal://primary1/archive"};
  // The allocations after the task's answer, counted; none fails.
  const Result counted = Kv(args, 0, false, "POST /api/v2/tasks", SIZE_MAX);
  ASSERT_EQ(counted.status, 0) << counted.err;
  const std::size_t after = counted.allocations;
  ASSERT_GT(after, 20u);
  std::size_t removed = 0;
  for (std::size_t nth = 1; nth <= after; ++nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << after << " after the task's answer");
    const std::vector<std::string> before = Held(false);
    const Result r = Kv(args, 0, false, "POST /api/v2/tasks", nth);
    std::string made;
    for (const std::string& id : Held(false)) {
      if (std::find(before.begin(), before.end(), id) == before.end()) made = id;
    }
    if (r.status == 0) {
      EXPECT_FALSE(made.empty());
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find("Can't delete"), std::string::npos) << r.err;
    if (made.empty()) {
      ++removed;
      continue;
    }
    // A task left is one whose answer kv could not read (it never learnt
    // its id: the run names it by its name, and nothing was attached), or
    // a whole one, named.
    const std::string last = LastLine(r.err);
    if (last.find("task_name=NAME") != std::string::npos) {
      EXPECT_EQ(PartsOf(made), std::make_pair(std::size_t{0}, std::size_t{0}));
    } else {
      EXPECT_EQ(PartsOf(made), std::make_pair(std::size_t{1}, std::size_t{1}));
      EXPECT_NE(last.find("task_id=" + made), std::string::npos) << r.err;
    }
  }
  EXPECT_GT(removed, 0u);
}

}  // namespace
}  // namespace kv::client
