// The live display of a task execution fed arbitrary answers, inline and on
// a fake clock. The first three bytes choose the terminal's width and
// height and the kind of output: bit 0 on a terminal, bit 1 nodes shown,
// bit 2 the JSON mode, bit 3 what comes once the answers run out (a final
// execution, else failures that make the display give up). The rest holds
// the answers, separated by NUL bytes: a JSON list is one listing of
// processed nodes, anything else one execution (text that is not an
// execution is a failed read). It must not crash, must end, and on a
// terminal no line may be wider than the terminal leaves it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/model_support.h"
#include "src/client/output/colors.h"
#include "src/tasks/progress/task_progress_formatter.h"
#include "tests/support/fake_clock.h"

namespace {

using kv::tasks::ReadAnswer;
using kv::tasks::ReadFailure;

class NoInterrupt final : public kv::Interrupt {
 public:
  bool Requested() const override { return false; }
  void Reraise() override {}
};

// Answers in input order; once they run out, `last` again and again.
template <class T>
struct Answers {
  std::deque<ReadAnswer<T>> queue;
  ReadAnswer<T> last;

  ReadAnswer<T> Next() {
    if (queue.empty()) return last;
    auto answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }
};

template <class T>
ReadAnswer<T> Decode(std::string_view text) {
  T value;
  if (auto error = sdk::UnmarshalJSON(text, value)) return std::unexpected(ReadFailure{error->Text(), 500});
  return value;
}

// The lines drawn, without the moves back over the live area.
std::vector<std::string> Lines(std::string text) {
  for (size_t at = text.find("\r\x1b["); at != std::string::npos; at = text.find("\r\x1b[", at)) {
    size_t end = text.find("\x1b[J", at);
    if (end == std::string::npos) break;
    text.erase(at, end + 3 - at);
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const kv::TerminalSize terminal_size{.width = data[0], .height = data[1] % 64};
  const uint8_t flags = data[2];
  const bool terminal = flags & 1;
  const bool with_nodes = flags & 2;
  const bool json = flags & 4;
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);

  Answers<sdk::TaskExecution> executions;
  Answers<std::vector<sdk::TaskNode>> nodes;
  constexpr size_t kMostAnswers = 64;  // keeps each run short
  while (!rest.empty() && executions.queue.size() + nodes.queue.size() < kMostAnswers) {
    const size_t nul = rest.find('\0');
    const std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    if (part.find_first_not_of(" \t\r\n") != std::string_view::npos && part[part.find_first_not_of(" \t\r\n")] == '[') {
      nodes.queue.push_back(Decode<std::vector<sdk::TaskNode>>(part));
    } else {
      executions.queue.push_back(Decode<sdk::TaskExecution>(part));
    }
  }
  if (flags & 8) {
    sdk::TaskExecution final_execution;
    final_execution.SetProgress(0x20);
    executions.last = final_execution;
  } else {
    executions.last = std::unexpected(ReadFailure{"not found", 404});
  }
  nodes.last = std::vector<sdk::TaskNode>{};

  kv::tasks::ProgressReads reads;
  reads.execution = [&](const sdk::Context&) { return executions.Next(); };
  if (with_nodes) reads.nodes = [&](const sdk::Context&) { return nodes.Next(); };
  auto clock = std::make_shared<kv::test::FakeClock>();
  kv::tasks::ProgressSeams seams{.clock = clock,
                                 .watch_interrupt = [] { return std::make_unique<NoInterrupt>(); }};
  kv::tasks::TaskProgressFormatter display(std::move(reads), sdk::Context::Background(), seams);
  std::ostringstream out;
  if (json) {
    (void)display.JSON(out);
    if (!out.str().empty()) __builtin_trap();  // the JSON mode draws nothing
    return 0;
  }
  (void)display.String(out, kv::client::ProgressTarget{.terminal = terminal, .size = [=] { return terminal_size; }});
  if (terminal && terminal_size.width > 1) {
    // Terminal columns: wide characters take two, combining marks none.
    for (const auto& line : Lines(out.str())) {
      if (kv::client::VisibleWidth(line) > static_cast<size_t>(terminal_size.width - 1)) __builtin_trap();
    }
  }
  return 0;
}
