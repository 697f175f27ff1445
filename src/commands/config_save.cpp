#include "src/commands/config_save.h"

#include <expected>
#include <optional>
#include <utility>

#include "sdk/core/url.h"
#include "src/client/action.h"
#include "src/client/config/global_option_names.h"
#include "src/client/config/set_globals.h"
#include "src/commands/config_formatter.h"

namespace kv::commands {
namespace {

// Saves the run's alias into the configuration file and gives what was
// saved. Other runs may save the same file at this moment, each with an
// alias of its own. Under the file's lock the file is read again and this
// run's options applied to the alias it saves, so what they saved since this
// run read the file stays. The path is walked once: the lock, the read and
// the write all take the file in the folder that walk opened. A file this
// run could not read is refused without being read again. What this run
// read before the lock from another file than the one the walk found (the
// path led elsewhere then) is dropped, so nothing of that file is saved in
// this one. The lock is released on return.
std::expected<client::Configuration, cli::Failure> SaveUnderLock(cli::Context& context, client::RunState& run) {
  auto target = run.current.OpenToSave();
  if (!target) return std::unexpected(target.error());
  auto lock = run.current.Lock(*target, *run.seams->clock, run.seams->logger);
  if (!lock) return std::unexpected(lock.error());
  auto again = client::GetConfig(context, run.current.alias, std::move(run.current.aliases), run.current.file,
                                 run.seams->logger, &*target);
  if (!again) return std::unexpected(again.error());
  run.current = std::move(*again);
  client::Configuration saved = run.current.ToSave();
  if (auto error = saved.SaveTo(*target)) return std::unexpected(*error);
  return saved;
}

}  // namespace

std::optional<cli::Failure> ConfigSave(cli::Context& context, client::RunState& run) {
  // An address given on this run (after the command's name, before it, or
  // through its environment variable) is saved only when requests can be
  // sent with it; one already in the file is kept as it is.
  const cli::Context* above = context.parent();
  if (context.IsSet(client::flag::kUrl) || (above != nullptr && above->OnCommandLine(client::flag::kUrl))) {
    if (sdk::Status bad = sdk::CheckServerAddress(run.current.CurrentAlias().url)) return cli::Failure(*bad);
  }
  // The lock is released before the output: it keeps no other run waiting.
  auto saved = SaveUnderLock(context, run);
  if (!saved) return saved.error();
  return client::PrintResult(context, run, ConfigFormatter(*saved), "Can't marshal config into JSON");
}

}  // namespace kv::commands
