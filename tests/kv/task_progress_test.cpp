// The live display of a task execution, driven by a fake clock and reads
// that run inline: which reads it makes, what the trackers show, how each
// kind of output looks, when it gives up, how Ctrl-C ends it and how it goes
// on after Ctrl-Z.
#include "src/tasks/progress/task_progress_formatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>

#include "sdk/api_client.h"
#include "sdk/core/http.h"
#include "src/client/connection/http_client.h"
#include "src/client/output/colors.h"
#include "src/client/output/shown_text.h"
#include "src/tasks/progress/execution_reads.h"
#include "src/tasks/progress/progress_board.h"
#include "src/tasks/progress/progress_screen.h"
#include "src/tasks/progress/progress_tracker.h"
#include "src/tasks/progress/tracker_line.h"
#include "tests/fake/raw_server.h"
#include "tests/support/cursor_moves.h"
#include "tests/support/fake_clock.h"

namespace kv::tasks {
namespace {

using namespace std::chrono_literals;

// Stops from the terminal as the fake interrupt watch has them: `when`
// says, at each hold, whether the program was stopped and went on since the
// last one; `held` whether a stop is held back now.
struct FakeStops {
  std::function<bool()> when = [] { return false; };
  bool held = false;
};

class FakeInterrupt final : public Interrupt {
 public:
  FakeInterrupt(std::function<bool()> when, int& reraised, FakeStops* stops = nullptr)
      : when_(std::move(when)), reraised_(reraised), stops_(stops) {}
  bool Requested() const override { return when_(); }
  void Reraise() override { ++reraised_; }
  bool HoldStop() override {
    if (stops_ == nullptr) return false;
    EXPECT_FALSE(stops_->held) << "held twice";
    stops_->held = true;
    return stops_->when();
  }
  void ReleaseStop() override {
    if (stops_ == nullptr) return;
    EXPECT_TRUE(stops_->held) << "released without a hold";
    stops_->held = false;
  }

 private:
  std::function<bool()> when_;
  int& reraised_;
  FakeStops* stops_;
};

// An output that keeps what is written and counts the bytes written while
// no stop from the terminal was held back. Every byte passes through it.
class StopCheckedOutput final : public std::streambuf {
 public:
  explicit StopCheckedOutput(const FakeStops& stops) : stops_(stops) {}
  const std::string& Text() const { return text_; }
  size_t Unheld() const { return unheld_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    if (!stops_.held) unheld_ += static_cast<size_t>(n);
    text_.append(text, static_cast<size_t>(n));
    return n;
  }

 private:
  const FakeStops& stops_;
  std::string text_;
  size_t unheld_ = 0;
};

sdk::TaskExecution Execution(int progress, std::int64_t size_todo, std::int64_t size_done, std::int64_t nodes_todo = 0,
                             std::int64_t nodes_done = 0) {
  sdk::TaskExecution e;
  e.SetId("e1");
  e.SetProgress(progress);
  e.SetSizeTodo(size_todo);
  e.SetSizeDone(size_done);
  e.SetNodesTodo(nodes_todo);
  e.SetNodesDone(nodes_done);
  return e;
}

sdk::TaskNode Node(std::string id, std::string status, std::int64_t size, std::int64_t done, std::string error = "") {
  sdk::TaskNode n;
  if (!id.empty()) n.SetId(id);
  n.SetSourcePath("/src/" + id);
  n.SetDestinationPath("/dst/" + id);
  n.SetStatus(status);
  n.SetSize(size);
  n.SetSizeDone(done);
  if (!error.empty()) n.SetError(error);
  return n;
}

// A terminal whose size does not change.
std::function<TerminalSize()> Size(int width, int height) {
  return [=] { return TerminalSize{width, height}; };
}

constexpr int kRunning = 0x10;
constexpr int kDone = 0x20;

// A scripted server: each execution read takes the next answer, and each
// node read the next listing (the last one repeats), and every execution
// read is noted with the clock's time.
struct Script {
  std::deque<ReadAnswer<sdk::TaskExecution>> executions;
  std::deque<ReadAnswer<std::vector<sdk::TaskNode>>> nodes;
  std::vector<std::chrono::milliseconds> execution_reads;
  int node_reads = 0;
};

struct Display {
  Script script;
  // Starts at the epoch, so that times read are the time elapsed.
  std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>(std::chrono::system_clock::time_point{});
  std::function<bool()> interrupt_when = [] { return false; };
  int reraised = 0;
  FakeStops stops;
  bool with_nodes = true;
  // Runs inside each execution read, after it is noted.
  std::function<void()> slow_read = [] {};
  // Runs inside each node read, after it is counted.
  std::function<void()> slow_node_read = [] {};

  sdk::Status Run(std::ostream* out, client::ProgressTarget target = {}) {
    ProgressReads reads;
    reads.execution = [this](const sdk::Context&) -> ReadAnswer<sdk::TaskExecution> {
      script.execution_reads.push_back(clock->Elapsed());
      slow_read();
      auto answer = script.executions.front();
      if (script.executions.size() > 1) script.executions.pop_front();
      return answer;
    };
    if (with_nodes) {
      reads.nodes = [this](const sdk::Context&) -> ReadAnswer<std::vector<sdk::TaskNode>> {
        ++script.node_reads;
        slow_node_read();
        if (script.nodes.empty()) return std::vector<sdk::TaskNode>{};
        auto listing = script.nodes.front();
        if (script.nodes.size() > 1) script.nodes.pop_front();
        return listing;
      };
    }
    ProgressSeams seams{.clock = clock,
                        .watch_interrupt =
                            [this]() -> std::unique_ptr<Interrupt> {
                              return std::make_unique<FakeInterrupt>(interrupt_when, reraised, &stops);
                            }};
    TaskProgressFormatter display(std::move(reads), sdk::Context::Background(), seams);
    std::ostringstream json_out;
    if (out == nullptr) {
      auto status = display.JSON(json_out);
      EXPECT_EQ(json_out.str(), "");
      return status;
    }
    return display.String(*out, target);
  }
};

TEST(TaskProgress, FinalAtTheFirstReadShowsTheDoneFiguresAndEndsTwoSecondsLater) {
  Display d;
  d.script.executions = {Execution(kDone, 2048, 2048, 3, 3)};
  std::ostringstream out;
  ASSERT_FALSE(d.Run(&out));
  EXPECT_EQ(d.script.execution_reads, std::vector<std::chrono::milliseconds>{1000ms});
  EXPECT_EQ(d.clock->Elapsed(), 3s);  // read at 1 s, taken at 2 s, ended two seconds after the read
  const std::string text = client::StripColors(out.str());
  EXPECT_EQ(text,
            "Processed size 100.00% ║████████████████████║ 2.05 kB / 2.05 kB 2s done!\n"
            "Processed items 100.00% ║████████████████████║ 3 / 3 2s done!\n");
}

TEST(TaskProgress, ARunningTrackerNeverReachesItsTotalUntilTheFinalRead) {
  Display d;
  d.script.executions = {Execution(kRunning, 100, 100), Execution(kRunning, 100, 100), Execution(kDone, 100, 100)};
  d.with_nodes = false;
  std::ostringstream out;
  client::ProgressTarget terminal{.terminal = true, .size = Size(200, 50)};
  ASSERT_FALSE(d.Run(&out, terminal));
  const std::string text = client::StripColors(out.str());
  EXPECT_NE(text.find("Processed size 99.00% ║███████████████████▓║ 99.00 B / 100.00 B"), std::string::npos) << text;
  EXPECT_NE(text.find("Processed size 100.00% ║████████████████████║ 100.00 B / 100.00 B 4s done!"), std::string::npos)
      << text;
  // One read a second, from the first second on, none after the final one.
  EXPECT_EQ(d.script.execution_reads, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 3000ms}));
}

TEST(TaskProgress, AfterASlowReadTheNextComesNearlyASecondLater) {
  Display d;
  d.script.executions = {Execution(kRunning, 100, 10), Execution(kRunning, 100, 20), Execution(kRunning, 100, 30),
                         Execution(kDone, 100, 100)};
  d.with_nodes = false;
  // The second read takes a second and a half.
  std::ostringstream out;
  int reads = 0;
  d.slow_read = [&d, &reads] {
    if (++reads == 2) d.clock->Sleep(1500ms);
  };
  ASSERT_FALSE(d.Run(&out));
  const auto& at = d.script.execution_reads;
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[1], 2000ms);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 900ms) << "read " << i;
}

TEST(TaskProgress, TheDisplayEndsTwoTicksAfterTheReadThatBroughtTheFinalState) {
  // Sleeps that overshoot put each tick a little after its whole second, by
  // an amount that varies from tick to tick; the whole second still names
  // the tick.
  for (const auto overshoot : {0ms, 3ms, 7ms, 40ms, 99ms}) {
    for (const size_t final_read : {1u, 3u}) {
      Display d;
      d.clock->SetOvershoot(overshoot);
      d.script.executions.assign(final_read - 1, Execution(kRunning, 100, 10));
      d.script.executions.push_back(Execution(kDone, 100, 100));
      std::ostringstream out;
      ASSERT_FALSE(d.Run(&out, {.terminal = true, .size = Size(80, 24)}));
      ASSERT_EQ(d.script.execution_reads.size(), final_read);
      const auto read = std::chrono::floor<std::chrono::seconds>(d.script.execution_reads.back());
      const auto end = std::chrono::floor<std::chrono::seconds>(d.clock->Elapsed());
      EXPECT_EQ(end - read, 2s) << "overshoot " << overshoot << ", final read " << final_read;
      EXPECT_NE(client::StripColors(out.str()).find("Processed size 100.00%"), std::string::npos) << out.str();
    }
  }
}

TEST(TaskProgress, NodeTrackersFollowTheirRules) {
  ProgressBoard board(std::chrono::steady_clock::time_point{});
  board.ApplyNodes({Node("a", "progress", 100, 100), Node("b", "copied", 0, 0), Node("c", "error", 10, 4, "boom"),
                    Node("", "progress", 10, 5), Node("", "moved", 10, 10), Node("d", "finalizing", 50, 20)},
                   {});
  const auto& t = board.Trackers();
  ASSERT_EQ(t.size(), 2u + 5u);  // the two nodes without id share one tracker
  EXPECT_EQ(ShownMessage(t[2]->message), "[progress] /dst/a");
  EXPECT_EQ(t[2]->value, 99);
  EXPECT_FALSE(t[2]->Finished());
  EXPECT_EQ(ShownMessage(t[3]->message), "[copied] /dst/b");
  EXPECT_EQ(t[3]->units, TrackerUnits::kNumbers);
  EXPECT_EQ(t[3]->value, 1);
  EXPECT_TRUE(t[3]->done);
  EXPECT_EQ(ShownMessage(t[4]->message), "[error] boom - /dst/c");
  EXPECT_TRUE(t[4]->errored);
  EXPECT_EQ(t[4]->value, 4);
  EXPECT_EQ(ShownMessage(t[5]->message), "[moved] /dst/");
  EXPECT_TRUE(t[5]->done);
  EXPECT_EQ(t[6]->value, 20);

  // A source path stands in for a missing destination; server texts cannot
  // drive the terminal.
  sdk::TaskNode odd = Node("e", "progress\x1b[2J", 1, 0);
  odd.SetDestinationPath("");
  odd.SetSourcePath("/src/line\nbreak");
  board.ApplyNodes({odd}, {});
  EXPECT_EQ(ShownMessage(t.back()->message), "[progress\xEF\xBF\xBD[2J] /src/line\xEF\xBF\xBD" "break");

  // A finished line is left as it stands.
  board.MarkFinished({});
  board.ApplyNodes({Node("b", "error", 5, 5, "late")}, {});
  EXPECT_EQ(ShownMessage(t[3]->message), "[copied] /dst/b");
}

TEST(TaskProgress, TrackerLineClampsAndShowsNoBarWithoutTotal) {
  const auto at = std::chrono::steady_clock::time_point{} + 65s;
  // One call per case, not a table: GCC 12 at -O3 takes the clean-up of a
  // half-made table of trackers for a read of an unset text.
  const auto expect_line = [&](const ProgressTracker& tracker, std::string_view line) {
    EXPECT_EQ(client::StripColors(TrackerLine(tracker, at)), line);
  };
  expect_line({.message = "m", .total = 10, .value = 15, .units = TrackerUnits::kNumbers},
              "m 100.00% ║████████████████████║ 10 / 10 1m05s done!");
  expect_line({.message = "m", .total = 10, .value = -3, .units = TrackerUnits::kNumbers},
              "m  0.00% ║░░░░░░░░░░░░░░░░░░░░║ 0 / 10 1m05s");
  expect_line({.message = "m", .total = 0, .value = 7, .units = TrackerUnits::kNumbers}, "m / 7 1m05s");
  expect_line({.message = "m", .total = -5, .value = 7, .units = TrackerUnits::kNumbers, .done = true},
              "m 7 1m05s done!");
  expect_line({.message = "m", .total = 3, .value = 1, .units = TrackerUnits::kNumbers, .errored = true},
              "m 33.33% ║██████▒░░░░░░░░░░░░░║ 1 / 3 1m05s fail!");
  EXPECT_EQ(ElapsedText(3723s), "1h02m03s");
}

TEST(TaskProgress, ALineTooWideGivesUpItsBarThenItsPercentageThenItsMessagesHead) {
  const auto at = std::chrono::steady_clock::time_point{} + 754s;
  const ProgressTracker size{.message = "Processed size", .total = 3'400'000'000, .value = 1'234'567'890};
  const ProgressTracker node{
      .message = "[copied] /dst/q3/report.pdf", .total = 512'000'000, .value = 512'000'000, .done = true};
  const ProgressTracker running{.message = "[progress] /dst/x", .value = 7, .units = TrackerUnits::kNumbers};
  // Widths are terminal columns: each of these characters takes two.
  const ProgressTracker wide{
      .message = "[progress] /データ/夜間コピー.pdf", .total = 1000, .value = 400, .units = TrackerUnits::kNumbers};
  const struct {
    const ProgressTracker& tracker;
    size_t width;
    std::string line;
  } cases[] = {
      {size, 69, "Processed size 36.31% ║███████░░░░░░░░░░░░░║ 1.23 GB / 3.40 GB 12m34s"},
      {size, 60, "Processed size 36.31% ║███▓░░░░░░░║ 1.23 GB / 3.40 GB 12m34s"},
      {size, 52, "Processed size 36.31% 1.23 GB / 3.40 GB 12m34s"},  // a bar of 3 cells is none
      {size, 39, "Processed size 1.23 GB / 3.40 GB 12m34s"},
      {size, 32, "…d size 1.23 GB / 3.40 GB 12m34s"},
      {size, 26, "1.23 GB / 3.40 GB 12m34s"},
      {size, 20, "1.23 GB / 3.40 GB 12"},
      {node, 79, "[copied] /dst/q3/report.pdf 100.00% ║██████║ 512.00 MB / 512.00 MB 12m34s done!"},
      {node, 50, "…/q3/report.pdf 512.00 MB / 512.00 MB 12m34s done!"},
      {node, 41, "…t.pdf 512.00 MB / 512.00 MB 12m34s done!"},
      {node, 36, "512.00 MB / 512.00 MB 12m34s done!"},
      {running, 28, "[progress] /dst/x - 7 12m34s"},
      {running, 27, "[progress] /dst/x 7 12m34s"},  // the indicator goes as a bar would
      {running, 12, "…/x 7 12m34s"},
      {wide, 71, "[progress] /データ/夜間コピー.pdf 40.00% ║████░░░░░░║ 400 / 1000 12m34s"},
      {wide, 39, "…ータ/夜間コピー.pdf 400 / 1000 12m34s"},  // 38 columns: "デ" would take 40
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client::StripColors(TrackerLine(c.tracker, at, c.width)), c.line) << c.width;
    EXPECT_LE(client::VisibleWidth(TrackerLine(c.tracker, at, c.width)), c.width);
  }
}

// A node's line shows the server's texts as their shown text, made only as
// far as the line needs: cut to any width, the line is the one its message
// made whole would give, and written whole it is the line without a width.
TEST(TaskProgress, ANodesLineShowsTheServersTextsAsTheirShownText) {
  const auto at = std::chrono::steady_clock::time_point{} + 754s;
  std::string selectors;  // each written \U000e0100
  for (int i = 0; i < 400; ++i) selectors += "\xF3\xA0\x84\x80";
  const std::string paths[] = {"/dst/" + std::string(3000, '\xFF') + "/end.pdf",
                               "/dst/" + selectors + "/" + "\xE5\xA4\x9C\xE9\x96\x93" + ".pdf", "/dst/short"};
  for (const std::string& path : paths) {
    sdk::TaskNode listed = Node("n", "copied", 10, 10, "a\x1b[2Jfailure");
    listed.SetDestinationPath(path);
    ProgressBoard board({});
    board.ApplyNodes({listed}, {});
    const ProgressTracker& node = *board.Trackers().back();
    ProgressTracker made = node;  // the same message, made whole as text of its own
    made.message = ShownMessage(node.message);
    EXPECT_EQ(ShownMessage(node.message),
              "[copied] a\xEF\xBF\xBD[2Jfailure - " + client::ShownText(path));
    for (const size_t width : {12, 30, 45, 60, 100, 4000}) {
      EXPECT_EQ(TrackerLine(node, at, width), TrackerLine(made, at, width)) << width;
    }
    std::ostringstream written;
    WriteTrackerLine(written, node, at);
    EXPECT_EQ(written.str(), TrackerLine(made, at));
  }
}

TEST(TaskProgress, OnANarrowTerminalEveryLineKeepsItsFiguresAndFits) {
  const auto start = std::chrono::steady_clock::time_point{};
  const auto now = start + 754s;
  // The size, items and node trackers, running and done.
  const struct {
    bool done;
    std::array<std::string, 3> figures;
  } states[] = {
      {false, {"1.23 GB / 3.40 GB", "345 / 1200", "123.46 MB / 512.00 MB"}},
      {true, {"3.40 GB / 3.40 GB", "1200 / 1200", "512.00 MB / 512.00 MB"}},
  };
  for (const int width : {40, 80}) {
    for (const auto& state : states) {
      ProgressBoard board(start);
      if (state.done) {
        board.ApplyFinalExecution(Execution(kDone, 3'400'000'000, 3'400'000'000, 1200, 1200));
      } else {
        board.ApplyExecution(Execution(kRunning, 3'400'000'000, 1'234'567'890, 1200, 345));
      }
      sdk::TaskNode node = Node("a", state.done ? "copied" : "progress", 512'000'000,
                                state.done ? 512'000'000 : 123'456'789);
      node.SetDestinationPath("/dst/projects/2024/q3/quarterly-report.pdf");
      board.ApplyNodes({node}, start);
      board.MarkFinished(now);
      ProgressScreen screen(true, Size(width, 24));
      const std::string text = screen.Frame(board, now);

      std::vector<std::string> lines;
      for (size_t from = 0, end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from)) {
        lines.push_back(text.substr(from, end - from));
      }
      ASSERT_EQ(lines.size(), 3u) << text;
      for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = client::StripColors(lines[i]);
        const std::string where = std::to_string(width) + " columns: " + line;
        EXPECT_LT(client::VisibleWidth(line), static_cast<size_t>(width)) << where;
        EXPECT_NE(line.find(state.figures[i]), std::string::npos) << where;
        EXPECT_NE(line.find("12m34s"), std::string::npos) << where;
        EXPECT_EQ(line.find("done!") != std::string::npos, state.done) << where;
        // A line that fits is drawn as it always was.
        const std::string whole = TrackerLine(*board.Trackers()[i], now);
        if (client::VisibleWidth(whole) < static_cast<size_t>(width)) {
          EXPECT_EQ(lines[i], whole) << where;
        }
      }
    }
  }
}

TEST(TaskProgress, AfterTheWindowNarrowsAFrameGoesBackOverTheRowsTheLastOneWrappedTo) {
  const struct {
    std::string node;
    int narrowed;
    bool wide_characters;
  } cases[] = {
      {"a", 30, false},
      // A wide character that does not fit in a row's last column goes to
      // the next row: the path takes more rows than its columns divided by
      // the width.
      {"データ報告書の夜間コピー結果一覧", 9, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    const auto start = std::chrono::steady_clock::time_point{};
    ProgressBoard board(start);
    board.ApplyExecution(Execution(kRunning, 3'400'000'000, 1'234'567'890, 1200, 345));
    board.ApplyNodes({Node(c.node, "progress", 512'000'000, 123'456'789)}, start);
    TerminalSize size{100, 24};
    ProgressScreen screen(true, [&size] { return size; });
    const std::string wide = screen.Frame(board, start + 1s);
    // The window narrows: the terminal wraps each line of the frame to as
    // many rows as it now needs.
    size = {c.narrowed, 24};
    const auto width = static_cast<size_t>(c.narrowed);
    size_t rows = 0;
    size_t rows_by_columns = 0;
    for (size_t from = 0, end = wide.find('\n'); end != std::string::npos; from = end + 1, end = wide.find('\n', from)) {
      rows += client::WrappedRows(wide.substr(from, end - from), width);
      rows_by_columns += (client::VisibleWidth(wide.substr(from, end - from)) + width - 1) / width;
    }
    EXPECT_GT(rows, 3u) << wide;
    if (c.wide_characters) {
      EXPECT_GT(rows, rows_by_columns) << wide;
    }
    for (const auto& [second, back] : {std::pair{2s, rows}, std::pair{3s, size_t{3}}}) {
      const std::string frame = screen.Frame(board, start + second);
      const std::string rewind = "\r\x1b[" + std::to_string(back) + "A\x1b[J";
      ASSERT_EQ(frame.rfind(rewind, 0), 0u) << frame;
      // The lines are drawn for the new width.
      const std::string text = frame.substr(rewind.size());
      for (size_t from = 0, end = text.find('\n'); end != std::string::npos;
           from = end + 1, end = text.find('\n', from)) {
        EXPECT_LE(client::VisibleWidth(text.substr(from, end - from)), width - 1) << text;
      }
    }
  }
}

// After a stop from the terminal (Ctrl-Z, then `fg`) the shell's lines lie
// below the live area: the next text goes back over nothing. A frame draws
// the whole live area anew (the trackers written for good stay written
// once) and the frame after it goes back over that one alone; the last text
// writes what is left.
TEST(TaskProgress, AfterAResumeTheNextTextGoesBackOverNothing) {
  const auto start = std::chrono::steady_clock::time_point{};
  ProgressBoard board(start);
  board.ApplyExecution(Execution(kRunning, 300, 100, 3, 1));
  board.ApplyNodes({Node("a", "copied", 100, 100), Node("b", "progress", 100, 40)}, start);
  board.MarkFinished(start);
  ProgressScreen screen(true, Size(80, 24));
  const std::string first = screen.Frame(board, start + 1s);
  ASSERT_EQ(client::StripColors(first).rfind("[copied] /dst/a", 0), 0u) << first;
  const std::string live_area = first.substr(first.find('\n') + 1);
  ASSERT_EQ(std::count(live_area.begin(), live_area.end(), '\n'), 3) << live_area;
  const auto frame = [&] { return std::string(screen.Frame(board, start + 1s)); };
  EXPECT_EQ(frame(), "\r\x1b[3A\x1b[J" + live_area);

  screen.Resumed();
  EXPECT_EQ(frame(), live_area);
  EXPECT_EQ(frame(), "\r\x1b[3A\x1b[J" + live_area);

  screen.Resumed();
  EXPECT_EQ(std::string(screen.Close(board, start + 1s)), live_area);
}

TEST(TaskProgress, TerminalFramesRedrawInPlaceWithinTheScreen) {
  Display d;
  d.script.executions = {Execution(kRunning, 100, 10), Execution(kRunning, 100, 50), Execution(kDone, 100, 100)};
  d.script.nodes = {std::vector<sdk::TaskNode>{Node("a", "progress", 100, 10), Node("b", "progress", 100, 20),
                                               Node("c", "progress", 100, 30)}};
  std::ostringstream out;
  ASSERT_FALSE(d.Run(&out, {.terminal = true, .size = Size(30, 3)}));
  const std::string text = out.str();
  EXPECT_NE(text.find("\r\x1b[2A\x1b[J"), std::string::npos) << text;  // back over a two-line live area
  EXPECT_EQ(text.find("\x1b[3A"), std::string::npos) << text;          // never more than the screen allows
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    std::string line = client::StripColors(text.substr(start, end - start));
    if (auto erase = line.rfind("\x1b[J"); erase != std::string::npos) line.erase(0, erase + 3);
    EXPECT_LE(client::VisibleWidth(line), 29u) << line;
  }
}

TEST(TaskProgress, WithoutATerminalEachTrackerIsWrittenOnce) {
  Display d;
  d.script.executions = {Execution(kRunning, 100, 10), Execution(kRunning, 100, 50), Execution(kDone, 100, 100, 2, 2)};
  d.script.nodes = {std::vector<sdk::TaskNode>{Node("a", "copied", 100, 100), Node("b", "progress", 100, 20)}};
  std::ostringstream out;
  ASSERT_FALSE(d.Run(&out));
  const std::string text = client::StripColors(out.str());
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  for (const char* once : {"[copied] /dst/a", "[progress] /dst/b", "Processed size", "Processed items"}) {
    const size_t at = text.find(once);
    ASSERT_NE(at, std::string::npos) << once << " in " << text;
    EXPECT_EQ(text.find(once, at + 1), std::string::npos) << once << " twice in " << text;
  }
  // The finished node comes first, the one still running at the end.
  EXPECT_LT(text.find("[copied] /dst/a"), text.find("[progress] /dst/b"));
}

TEST(TaskProgress, TheBoardHoldsTheNodesOfTheLatestListing) {
  // Listings of new running nodes, beside a node that every listing names:
  // after each frame the board holds the latest listing's trackers and the
  // size and items trackers, however many nodes came before.
  const auto start = std::chrono::steady_clock::time_point{};
  ProgressBoard board(start);
  ProgressScreen screen(false, nullptr);
  std::string text;
  for (int listing = 0; listing < 20; ++listing) {
    const auto now = start + std::chrono::seconds(listing);
    std::vector<sdk::TaskNode> nodes{Node("stays", listing == 0 ? "progress" : "copied", 100, 100)};
    for (int i = 0; i < 50; ++i) nodes.push_back(Node(std::to_string(listing) + "-" + std::to_string(i), "progress", 100, 1));
    board.ApplyNodes(nodes, now);
    board.MarkFinished(now);
    text += screen.Frame(board, now);
    board.Forget([&screen](const ProgressTracker& tracker) { return screen.LetGo(tracker); });
    EXPECT_EQ(board.Trackers().size(), 2 + nodes.size()) << "listing " << listing;
  }
  text += screen.Close(board, start + 20s);
  // The node every listing names finished once and was written once, as it
  // stood then; a node gone from the listing stopped when it went.
  const std::string plain = client::StripColors(text);
  EXPECT_EQ(plain.find("[copied] /dst/stays"), plain.rfind("[copied] /dst/stays")) << plain;
  EXPECT_NE(plain.find("[copied] /dst/stays 100.00% ║████████████████████║ 100.00 B / 100.00 B 1s done!"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find("[progress] /dst/0-0  1.00% ║░░░░░░░░░░░░░░░░░░░░║ 1.00 B / 100.00 B 1s\n"), std::string::npos)
      << plain;
}

TEST(TaskProgress, AFrameThatCannotBeWrittenEndsTheDisplayAtOnce) {
  // Every write fails, as on a full disk.
  struct FullBuffer final : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  };
  // Every write asks for memory it cannot have.
  struct StarvedBuffer final : std::streambuf {
    int_type overflow(int_type) override { throw std::bad_alloc(); }
    std::streamsize xsputn(const char*, std::streamsize) override { throw std::bad_alloc(); }
  };
  const struct {
    std::string name;
    client::ProgressTarget target;
    bool out_of_memory;
  } outputs[] = {
      {"a full pipe, through the colour filter", {}, false},
      {"a full terminal", {.terminal = true, .size = Size(60, 24)}, false},
      {"a pipe whose buffer runs out of memory, through the colour filter", {}, true},
      {"a terminal whose buffer runs out of memory", {.terminal = true, .size = Size(60, 24)}, true},
  };
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.name);
    Display d;
    // Ten minutes of reads before the execution ends; a node finishes at
    // once, so a line is due through a pipe too.
    for (int i = 0; i < 600; ++i) d.script.executions.push_back(Execution(kRunning, 600, i));
    d.script.executions.push_back(Execution(kDone, 600, 600));
    d.script.nodes = {std::vector<sdk::TaskNode>{Node("a", "copied", 100, 100)}};
    FullBuffer full;
    StarvedBuffer starved;
    std::ostream out(o.out_of_memory ? static_cast<std::streambuf*>(&starved) : &full);
    // Off a terminal the writer leaves the colours out, as kv's does.
    std::optional<client::ColorStrippingStream> plain;
    if (!o.target.terminal) plain.emplace(out);
    const auto error = d.Run(plain ? &*plain : &out, o.target);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), o.out_of_memory ? "out of memory" : "the live display's output cannot be written");
    EXPECT_EQ(error->IsOutOfMemory(), o.out_of_memory);
    EXPECT_LE(d.clock->Elapsed(), 3s);
    EXPECT_LE(d.script.execution_reads.size(), 2u);
  }
}

TEST(TaskProgress, JsonModeWritesNothingAndListsNoNodes) {
  Display d;
  d.script.executions = {Execution(kRunning, 100, 10), Execution(kDone, 100, 100)};
  ASSERT_FALSE(d.Run(nullptr));
  EXPECT_EQ(d.script.node_reads, 0);
  EXPECT_EQ(d.script.execution_reads.size(), 2u);
  EXPECT_EQ(d.clock->Elapsed(), 3s);  // no tail in JSON mode
}

TEST(TaskProgress, GivesUpOnlyAfterARowOfFailures) {
  // A 4xx that will not mend ends it after 10 reads; anything else when the
  // reads still fail 3 minutes after the display's start.
  const struct {
    int status;
    size_t reads;
  } cases[] = {{404, 10}, {401, 10}, {429, 179}, {503, 179}, {0, 179}};
  for (const auto& c : cases) {
    Display d;
    d.script.executions = {std::unexpected(ReadFailure{"Task execution not found", c.status})};
    std::ostringstream out;
    auto error = d.Run(&out);
    ASSERT_TRUE(error) << c.status;
    EXPECT_EQ(error->Text(), "Task execution not found");
    EXPECT_EQ(d.script.execution_reads.size(), c.reads) << c.status;
    // Before any figures came, the warning shows alone, from the third
    // failure on.
    EXPECT_EQ(client::StripColors(out.str()),
              "Can't read the execution: Task execution not found; no good read in 4s\n")
        << c.status;
  }

  // A success breaks the row, and the display goes on when answers come
  // again.
  Display d;
  for (int i = 0; i < 9; ++i) d.script.executions.push_back(std::unexpected(ReadFailure{"gone", 404}));
  d.script.executions.push_back(Execution(kRunning, 10, 1));
  for (int i = 0; i < 9; ++i) d.script.executions.push_back(std::unexpected(ReadFailure{"gone", 404}));
  d.script.executions.push_back(Execution(kDone, 10, 10));
  std::ostringstream out;
  EXPECT_FALSE(d.Run(&out));
}

TEST(TaskProgress, NodeListingsThatFailAreToldAndGivenUpByTheFailureRule) {
  // The execution is done at its first read, but no node listing ever comes:
  // the display does not end as if it had shown the nodes. From the third
  // failure in a row it says so; it gives up as for the execution's reads (a
  // 5xx once they still fail 3 minutes on, a 4xx that will not mend after
  // 10), and at once when a read ran out of memory.
  const std::string no_memory = "GET \"http://h/api/v2/task_executions/e1/processed_nodes\": out of memory";
  const struct {
    ReadFailure failure;
    size_t reads;
    std::chrono::milliseconds ended;
    bool warned;
  } cases[] = {
      {{"500 Internal Server Error", 500}, 179, 180s, true},
      {{"Not Found", 404}, 10, 11s, true},
      {{.message = no_memory, .out_of_memory = true}, 1, 2s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure.message);
    Display d;
    d.script.executions = {Execution(kDone, 100, 100, 1, 1)};
    d.script.nodes = {std::unexpected(c.failure)};
    std::ostringstream out;
    const auto error = d.Run(&out);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "Can't read the processed nodes: " + c.failure.message);
    EXPECT_EQ(d.script.node_reads, static_cast<int>(c.reads));
    EXPECT_EQ(d.clock->Elapsed(), c.ended);
    const std::string text = client::StripColors(out.str());
    const std::string warning = "Can't read the processed nodes: " + c.failure.message + "; no good read in 4s\n";
    EXPECT_EQ(text.find(warning) != std::string::npos, c.warned) << text;
    // The trackers are written as they stood, once.
    EXPECT_NE(text.find("Processed size 100.00%"), std::string::npos) << text;
    EXPECT_EQ(text.find("Processed size"), text.rfind("Processed size")) << text;
  }

  // When both fail, the execution's failure is the one told.
  Display d;
  d.script.executions = {std::unexpected(ReadFailure{"503 Service Unavailable", 503})};
  d.script.nodes = {std::unexpected(ReadFailure{"500 Internal Server Error", 500})};
  std::ostringstream out;
  const auto error = d.Run(&out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text(), "503 Service Unavailable");
  EXPECT_TRUE(client::StripColors(out.str()).starts_with("Can't read the execution: 503 Service Unavailable;"))
      << out.str();
}

TEST(TaskProgress, TheNodesAreShownAsTheyStandAfterTheEnd) {
  // The execution is done at its first read. The node listing sent along
  // with it takes three seconds: sent before the end, it shows the node
  // running, and it comes after the tail would have ended. The display
  // waits for a listing asked after the final state came, and shows the
  // node as it ended.
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    Display d;
    d.script.executions = {Execution(kDone, 100, 100, 1, 1)};
    d.script.nodes = {std::vector<sdk::TaskNode>{Node("a", "progress", 100, 10)},
                      std::vector<sdk::TaskNode>{Node("a", "copied", 100, 100)}};
    d.slow_node_read = [&d] {
      if (d.script.node_reads == 1) d.clock->Sleep(3s);
    };
    std::ostringstream out;
    ASSERT_FALSE(d.Run(&out, {.terminal = terminal, .size = Size(100, 24)}));
    EXPECT_EQ(d.script.node_reads, 2);
    const std::string text = out.str();
    const std::string last = client::StripColors(terminal ? text.substr(text.rfind("\x1b[J")) : text);
    EXPECT_NE(last.find("[copied] /dst/a 100.00%"), std::string::npos) << text;
    EXPECT_EQ(last.find("[progress] /dst/a"), std::string::npos) << text;
  }
}

// The display's text split at its line breaks; on a terminal only what
// follows the last "erase below" on each line.
std::vector<std::string> ShownLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0, end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from)) {
    std::string line = client::StripColors(text.substr(from, end - from));
    if (auto erase = line.rfind("\x1b[J"); erase != std::string::npos) line.erase(0, erase + 3);
    lines.push_back(line);
  }
  return lines;
}

TEST(TaskProgress, AServerThatStopsAnsweringIsToldOnALineOfItsOwnAndGivenUpWithinTheBound) {
  constexpr auto kBound = 3min;
  // The server answers twice, then fails: at once, or after waiting out the
  // read's deadline. The last good read is taken at 3 s.
  const struct {
    std::string name;
    int status;
    std::chrono::milliseconds read_time;
    std::string since;  // when the warning first shows
  } failures[] = {
      {"refused", 0, 0ms, "3s"},
      {"unavailable", 503, 0ms, "3s"},
      {"silent", 0, 30s, "1m30s"},
  };
  const struct {
    std::string name;
    bool json;
    client::ProgressTarget target;
  } outputs[] = {
      {"pipe", false, {}},
      {"terminal", false, {.terminal = true, .size = Size(60, 24)}},
      {"json", true, {}},
  };
  for (const auto& f : failures) {
    for (const auto& o : outputs) {
      const std::string where = f.name + " on " + o.name;
      Display d;
      d.with_nodes = false;
      const std::string message = "upstream http://bob:PW2SECRET@h dead \x1b[31mserver " + f.name;
      d.script.executions = {Execution(kRunning, 100, 10), Execution(kRunning, 100, 20),
                             std::unexpected(ReadFailure{message, f.status})};
      d.slow_read = [&d, &f] {
        if (d.script.execution_reads.size() > 2) d.clock->Sleep(f.read_time);
      };
      std::ostringstream out;
      auto error = d.Run(o.json ? nullptr : &out, o.target);
      ASSERT_TRUE(error) << where;
      EXPECT_EQ(error->Text(), message) << where;
      // Given up once the bound has passed since the last good read; a read
      // that waits out its deadline may only hold the tick it runs in.
      const auto after_good = d.clock->Elapsed() - 3s;
      EXPECT_GE(after_good, kBound) << where;
      EXPECT_LE(after_good, kBound + f.read_time + 1s) << where;
      if (o.json) continue;  // nothing was written (Display checks)

      // Shown as every message is: the password masked, the control
      // characters replaced.
      EXPECT_EQ(out.str().find("PW2SECRET"), std::string::npos) << where;
      const std::string warning = "Can't read the execution: upstream http://bob:xxxxx@h dead \xEF\xBF\xBD[31mserver " + f.name +
                                  "; the last good read was " + f.since + " ago";
      const std::vector<std::string> lines = ShownLines(out.str());
      if (!o.target.terminal) {
        // Written once, when it first shows; the trackers still running
        // follow at the end.
        ASSERT_EQ(lines.size(), 3u) << where << "\n" << out.str();
        EXPECT_EQ(lines[0], warning) << where;
        EXPECT_TRUE(lines[1].starts_with("Processed size")) << where;
        EXPECT_TRUE(lines[2].starts_with("Processed items")) << where;
        continue;
      }
      // On a terminal it is redrawn below the trackers, fitted to the width,
      // and left standing at the end.
      size_t warnings = 0;
      for (const std::string& line : lines) {
        EXPECT_LE(client::VisibleWidth(line), 59u) << where;
        if (line.starts_with("Can't read") && warnings++ == 0) {
          EXPECT_EQ(line, client::CutToWidth(warning, 58) + "…") << where;
        }
      }
      EXPECT_GT(warnings, 2u) << where;
      ASSERT_GE(lines.size(), 2u) << where;
      EXPECT_TRUE(lines.end()[-1].starts_with("Can't read")) << where << "\n" << out.str();
      EXPECT_TRUE(lines.end()[-2].starts_with("Processed items")) << where << "\n" << out.str();
    }
  }
}

TEST(TaskProgress, ASilentServerIsToldBySilenceNotAsACancel) {
  // Through the real transport with the program's 30 s silence bound, a
  // server that takes a read and never answers. The display must let the
  // transport end the read, with words that name the silence, and not cut
  // it short as a cancel. One read waits out the bound; the reads after it
  // give the same answer at once, and each counts as 30 s on the display's
  // clock, so the warning comes and the display gives up after one wait.
  kvtest::RawServer server;
  ASSERT_TRUE(server.Start());
  server.EnqueueNoAnswer();
  auto cfg = sdk::NewConfiguration();
  cfg->Scheme = "http";
  cfg->Host = "127.0.0.1:" + std::to_string(server.Port());
  sdk::HttpClientSettings settings;
  settings.stall_timeout = client::kStallTimeout;
  settings.max_idle_connections = 0;
  cfg->HTTPClient = sdk::NewCurlHttpClient(settings);
  const std::shared_ptr<sdk::APIClient> client = sdk::NewAPIClient(cfg);
  auto clock = std::make_shared<test::FakeClock>(std::chrono::system_clock::time_point{});
  ProgressReads reads = ExecutionProgressReads(client->TaskExecutionsApi, "e1", std::nullopt);
  auto first = std::make_shared<std::optional<ReadAnswer<sdk::TaskExecution>>>();
  reads.execution = [clock, first, read = reads.execution](const sdk::Context& ctx) {
    if (!*first) *first = read(ctx);
    clock->Advance(30s);
    return **first;
  };
  int reraised = 0;
  ProgressSeams seams{.clock = clock,
                      .watch_interrupt =
                          [&reraised]() -> std::unique_ptr<Interrupt> {
                            return std::make_unique<FakeInterrupt>([] { return false; }, reraised);
                          }};
  TaskProgressFormatter display(std::move(reads), sdk::Context::Background(), seams);
  std::ostringstream out;
  const auto error = display.String(out, {});
  ASSERT_TRUE(error);
  const std::string silence = ": no answer from the server for 30 s";
  EXPECT_TRUE(error->Text().starts_with("GET \"http://127.0.0.1:")) << error->Text();
  EXPECT_TRUE(error->Text().ends_with(silence)) << error->Text();
  // The warning line names the silence too: first, so that a terminal that
  // cuts the line at its width still shows it; the request comes last.
  const std::string text = client::StripColors(out.str());
  EXPECT_TRUE(text.starts_with("Can't read the execution: no answer from the server for 30 s; no good read in "))
      << text;
  const std::string request = error->Text().substr(0, error->Text().size() - silence.size());
  EXPECT_TRUE(text.ends_with("; " + request + "\n")) << text;
  EXPECT_EQ(text.find("cancelled"), std::string::npos) << text;
}

TEST(TaskProgress, AReadThatSucceedsAgainClearsTheWarning) {
  const ReadAnswer<sdk::TaskExecution> failed = std::unexpected(ReadFailure{"503 Service Unavailable", 503});
  const ReadAnswer<sdk::TaskExecution> running = Execution(kRunning, 100, 10);
  for (const bool terminal : {false, true}) {
    Display d;
    d.with_nodes = false;
    // Two failures say nothing yet; three do, until the next good read.
    d.script.executions = {running, failed,  failed, running, failed, failed,  failed,
                           running, running, failed, failed,  failed, running, Execution(kDone, 100, 100)};
    std::ostringstream out;
    ASSERT_FALSE(d.Run(&out, {.terminal = terminal, .size = Size(200, 24)}));
    const std::string text = client::StripColors(out.str());
    size_t warnings = 0;
    for (size_t at = text.find("Can't read"); at != std::string::npos; at = text.find("Can't read", at + 1)) {
      ++warnings;
    }
    // Once for each row of three: on a terminal only the frame of the third
    // failure has it, and the last text has none.
    EXPECT_EQ(warnings, 2u) << text;
    if (terminal) {
      EXPECT_EQ(text.substr(text.rfind("\x1b[J")).find("Can't read"), std::string::npos) << text;
    }
  }
}

TEST(TaskProgress, ListingsOfNewNodesLeaveEachEarlierNodeWrittenOnce) {
  // Ten listings of running nodes, no node named twice, one a second. A
  // node gone from the listing stops as it last stood (one second after it
  // came) and is written once; the display holds only what the latest
  // listing names, so on a terminal the text that closes it has the last
  // listing's nodes alone, whatever came before.
  constexpr int kListings = 10;
  constexpr int kNodes = 30;
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    Display d;
    for (int i = 0; i < kListings; ++i) d.script.executions.push_back(Execution(kRunning, 100, i));
    d.script.executions.push_back(Execution(kDone, 100, 100));
    for (int listing = 0; listing < kListings; ++listing) {
      std::vector<sdk::TaskNode> nodes;
      for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(Node(std::to_string(listing) + "-" + std::to_string(i), "progress", 100, listing));
      }
      d.script.nodes.push_back(std::move(nodes));
    }
    std::ostringstream out;
    ASSERT_FALSE(d.Run(&out, {.terminal = terminal, .size = Size(200, 1000)}));
    const std::vector<std::string> lines = ShownLines(out.str());
    const std::string closing = client::StripColors(out.str().substr(out.str().rfind("\x1b[J") + 1));
    for (int listing = 0; listing < kListings; ++listing) {
      for (int i = 0; i < kNodes; ++i) {
        const std::string node = "[progress] /dst/" + std::to_string(listing) + "-" + std::to_string(i) + " ";
        size_t drawn = 0;
        size_t stopped = 0;
        for (const std::string& line : lines) {
          drawn += line.starts_with(node);
          stopped += line.starts_with(node) && line.ends_with(" 1s");
        }
        const bool last = listing == kListings - 1;
        if (!terminal) {
          EXPECT_EQ(drawn, 1u) << node;
          EXPECT_EQ(stopped, last ? 0u : 1u) << node;
        } else {
          // The last listing's nodes are redrawn in the live area as they
          // run; the others were written for good once.
          if (!last) {
            EXPECT_EQ(stopped, 1u) << node;
          }
          EXPECT_EQ(closing.find(node) != std::string::npos, last) << node << "in\n" << closing;
        }
      }
    }
  }
}

// A stop from the terminal takes effect between two texts, never inside
// one: every byte is written while the display holds it back, the last text
// too. The display takes the stop at its next text, which then goes back
// over nothing of what the shell wrote meanwhile: a frame draws the whole
// live area below it, and the frames after it redraw in place again.
TEST(TaskProgress, AStopFromTheTerminalComesBetweenTextsAndTheNextGoesOnBelow) {
  const struct {
    std::string name;
    std::chrono::milliseconds stop;       // taken at the text written then
    std::chrono::milliseconds interrupt;  // Ctrl-C, after the execution's end when none
    bool redrawn;                         // frames after the one after the stop
  } cases[] = {
      {"stopped before a frame", 4s, 60s, true},
      {"stopped before the last text of Ctrl-C", 5500ms, 5500ms, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Display d;
    d.script.executions = {Execution(kRunning, 100, 10), Execution(kRunning, 100, 20), Execution(kRunning, 100, 30),
                           Execution(kRunning, 100, 40), Execution(kDone, 100, 100)};
    d.script.nodes = {std::vector<sdk::TaskNode>{Node("a", "progress", 100, 10)}};
    d.interrupt_when = [&d, &c] { return d.clock->Elapsed() >= c.interrupt; };
    StopCheckedOutput output(d.stops);
    std::ostream out(&output);
    std::optional<size_t> stopped_at;
    d.stops.when = [&] {
      if (stopped_at || d.clock->Elapsed() < c.stop) return false;
      stopped_at = output.Text().size();
      return true;
    };
    const sdk::Status status = d.Run(&out, {.terminal = true, .size = Size(80, 24)});
    EXPECT_EQ(static_cast<bool>(status), c.interrupt < 60s);
    EXPECT_EQ(output.Unheld(), 0u) << output.Text();
    ASSERT_TRUE(stopped_at);
    const std::string before = output.Text().substr(0, *stopped_at);
    const std::string after = output.Text().substr(*stopped_at);
    EXPECT_NE(before.find("\r\x1b[3A\x1b[J"), std::string::npos) << before;  // in place before the stop
    // The first move after the stop goes back over a whole live area of
    // three lines drawn after it, and none goes further up than what was
    // drawn after it.
    const std::vector<test::CursorUp> moves = test::MovesUp(after);
    ASSERT_EQ(!moves.empty(), c.redrawn) << after;
    if (c.redrawn) {
      EXPECT_EQ(moves.front().rows, 3u) << after;
      EXPECT_EQ(moves.front().drawn, 3u) << after;
    }
    for (const test::CursorUp& move : moves) EXPECT_LE(move.rows, move.drawn) << after;
    const std::string shown = client::StripColors(after.substr(0, after.find('\n', after.find("/dst/a"))));
    for (const char* line : {"Processed size", "Processed items", "[progress] /dst/a"}) {
      EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << after;
    }
  }
}

TEST(TaskProgress, CtrlCStopsTheReadsClosesTheFrameAndHandsTheSignalBack) {
  Display d;
  d.script.executions = {Execution(kRunning | 0x40, 100, 10)};  // paused: never final
  d.interrupt_when = [&d] { return d.clock->Elapsed() >= 5500ms; };
  std::ostringstream out;
  auto error = d.Run(&out, {.terminal = true, .size = Size(80, 24)});
  ASSERT_TRUE(error);
  EXPECT_EQ(d.reraised, 1);
  EXPECT_LE(d.clock->Elapsed(), 5600ms);  // seen within a tenth of a second
  EXPECT_EQ(d.script.execution_reads.back(), 5000ms);
  EXPECT_EQ(out.str().back(), '\n');
}

// A Ctrl-C noted when no wait for a tick is left (the last tick, or the last
// text as it is made) is handed back all the same.
TEST(TaskProgress, ACtrlCAtTheLastTickOrDuringTheLastTextIsHandedBack) {
  for (const bool during_last_text : {false, true}) {
    SCOPED_TRACE(during_last_text ? "during the last text" : "at the last tick");
    Display d;
    d.script.executions = {Execution(kDone, 100, 100)};  // final at 2 s: the display ends at 3 s
    bool closing = false;
    d.stops.when = [&] {
      closing = closing || d.clock->Elapsed() >= 3s;
      return false;
    };
    d.interrupt_when = [&] { return during_last_text ? closing : d.clock->Elapsed() >= 3s; };
    std::ostringstream out;
    const sdk::Status status = d.Run(&out, {.terminal = true, .size = Size(80, 24)});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Text(), "interrupted");
    EXPECT_EQ(d.reraised, 1);
    EXPECT_EQ(d.clock->Elapsed(), 3s);
    EXPECT_NE(client::StripColors(out.str()).find("done!"), std::string::npos) << out.str();
  }
}

// Reads between the frames (no thread for them) that take longer than a
// tick leave no wait before the next one: Ctrl-C is looked for as soon as
// the read under way ends all the same.
TEST(TaskProgress, CtrlCIsSeenOnceAReadBetweenTheFramesEnds) {
  Display d;
  d.script.executions = {Execution(kRunning, 100, 10), Execution(kRunning, 100, 20), Execution(kRunning, 100, 30),
                         Execution(kDone, 100, 100)};
  d.slow_read = [&d] { d.clock->Advance(1500ms); };
  // During the second read, from 2.5 s to 4 s: the first ends past the
  // second tick, at 2 s.
  d.interrupt_when = [&d] { return d.clock->Elapsed() >= 3s; };
  std::ostringstream out;
  const sdk::Status status = d.Run(&out, {.terminal = true, .size = Size(80, 24)});
  ASSERT_TRUE(status);
  EXPECT_EQ(d.reraised, 1);
  EXPECT_EQ(d.script.execution_reads, (std::vector<std::chrono::milliseconds>{1000ms, 2500ms}));
  EXPECT_EQ(d.clock->Elapsed(), 4s);
  EXPECT_EQ(out.str().back(), '\n');
}

// In the background (kv not the terminal's foreground job) no frame is
// drawn; back in the foreground the next frame starts where the cursor
// stands, below whatever the shell wrote, and the ones after it redraw in
// place. The last text is written also in the background, going back over
// nothing.
TEST(TaskProgress, NoFrameIsDrawnInTheBackgroundAndTheFirstBackInTheForegroundStartsBelow) {
  const struct {
    std::string name;
    std::chrono::milliseconds away_from, back_at;  // the background, by the clock
    bool redrawn_after;                            // frames redrawn in place once back
  } cases[] = {
      {"away for two ticks", 2s, 4s, true},
      {"started in the background", 0s, 60s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Display d;
    d.script.executions = {Execution(kRunning, 100, 10), Execution(kRunning, 100, 20), Execution(kRunning, 100, 30),
                           Execution(kRunning, 100, 40), Execution(kRunning, 100, 50), Execution(kDone, 100, 100)};
    d.script.nodes = {std::vector<sdk::TaskNode>{Node("a", "progress", 100, 10)}};
    std::ostringstream out;
    // The output's length at each look in the background, and where the
    // text written back in the foreground begins.
    std::vector<size_t> away;
    std::optional<size_t> back_at;
    const auto foreground = [&] {
      const bool here = d.clock->Elapsed() < c.away_from || d.clock->Elapsed() >= c.back_at;
      if (!here) away.push_back(out.str().size());
      if (here && !away.empty() && !back_at) back_at = out.str().size();
      return here;
    };
    ASSERT_FALSE(d.Run(&out, {.terminal = true, .size = Size(80, 24), .foreground = foreground}));
    const std::string text = out.str();
    ASSERT_GE(away.size(), 2u);
    // Nothing written in the background (before the last text, when that
    // comes there).
    EXPECT_EQ(std::count(away.begin(), away.end(), away.front()), static_cast<std::ptrdiff_t>(away.size())) << text;
    const std::string after = text.substr(back_at.value_or(away.front()));
    const std::vector<test::CursorUp> moves = test::MovesUp(after);
    EXPECT_EQ(!moves.empty(), c.redrawn_after) << after;
    for (const test::CursorUp& move : moves) EXPECT_LE(move.rows, move.drawn) << after;
    const std::string shown = client::StripColors(after);
    for (const char* line : {"Processed size", "Processed items", "/dst/a"}) {
      EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << after;
    }
  }
}

}  // namespace
}  // namespace kv::tasks
