// Stored default options of copy and move applied to the commands' real
// options. The first byte picks the name the command is called by (copy,
// cp, move, mv); the rest up to the first NUL byte is the text stored for
// the command, and what follows are its arguments, separated by NUL bytes.
// It must not crash, and the task options the command then reads must be
// written and read back as the same options.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/model_support.h"
#include "src/cli/app.h"
#include "src/client/run_state.h"
#include "src/tasks/options/default_options.h"
#include "src/tasks/options/task_flags.h"
#include "src/tasks/options/task_metadata.h"
#include "src/tasks/options/task_options.h"
#include "src/utils/console.h"
#include "src/utils/logger.h"
#include "tests/support/test_seams.h"

namespace {

using namespace kv;

// The action of both commands: reads what the options hold now.
std::optional<cli::Failure> ReadOptions(cli::Context& context) {
  auto options = tasks::GetOptions(context, tasks::flag::kTaskOptions);
  (void)tasks::GetMetadata(context, tasks::flag::kTaskMd);
  (void)tasks::GetFilesMetadata(context, tasks::flag::kFilesMd);
  (void)tasks::GetMetadata(context, tasks::flag::kTriggerMd);
  if (!options) return {};
  // Bytes that are not UTF-8 are written as U+FFFD, so the text is only the
  // same from its second writing on.
  auto first = options->MarshalJSON();
  if (!first) __builtin_trap();
  sdk::TaskOptions read;
  if (sdk::UnmarshalJSON(*first, read)) __builtin_trap();
  auto written = read.MarshalJSON();
  if (!written) __builtin_trap();
  sdk::TaskOptions again;
  if (sdk::UnmarshalJSON(*written, again)) __builtin_trap();
  auto rewritten = again.MarshalJSON();
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return {};
}

cli::App CopyAndMove() {
  std::vector<cli::Option> options{{.name = "no-run", .kind = cli::BoolKind{}},
                                   {.name = "name", .aliases = {"n"}},
                                   {.name = "comment"}};
  for (auto& option : tasks::OptionFlags()) options.push_back(std::move(option));
  for (auto& option : tasks::MetadataFlags()) options.push_back(std::move(option));
  options.push_back(tasks::CallbackFlag());
  options.push_back(tasks::TriggerMetadataFlag());
  return cli::App{.name = "kv",
                  .commands = {{.name = "copy",
                                .aliases = {"cp"},
                                .options = options,
                                .before = tasks::ApplyDefaultOptions,
                                .action = ReadOptions},
                               {.name = "move",
                                .aliases = {"mv"},
                                .options = options,
                                .before = tasks::ApplyDefaultOptions,
                                .action = ReadOptions}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr const char* kNames[] = {"copy", "cp", "move", "mv"};
  const std::string name = kNames[data[0] % 4];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t end = rest.find('\0');
  const std::string stored(rest.substr(0, end));
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  std::vector<std::string> args{name};
  constexpr size_t kMostArgs = 32;
  while (!rest.empty() && args.size() < kMostArgs) {
    const size_t nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }

  const cli::App app = CopyAndMove();
  TestConsole console;
  Logger logger(console);
  const Seams seams = test::QuietSeams(console, logger);
  client::RunState state{.seams = &seams};
  state.current.CurrentAlias().default_flags = {{name.starts_with('c') ? "copy" : "move", stored}};
  cli::Runtime runtime{.console = console, .data = std::move(state)};
  (void)cli::Run(app, args, runtime);
  return 0;
}
