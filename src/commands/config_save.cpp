#include "src/commands/config_save.h"

#include <optional>
#include <utility>

#include "src/client/action.h"
#include "src/client/config/set_globals.h"
#include "src/commands/config_formatter.h"

namespace kv::commands {

std::optional<cli::Failure> ConfigSave(cli::Context& context, client::RunState& run) {
  // Other runs may save the same file at this moment, each with an alias of
  // its own. Under the file's lock the file is read again and this run's
  // options applied to the alias it saves, so what they saved since this run
  // read the file stays. A file this run could not read is refused by Save
  // without being read again.
  std::optional<client::FileLock> lock;
  if (!run.current.load_problem) {
    auto taken = run.current.Lock(*run.seams->clock);
    if (!taken) return taken.error();
    lock.emplace(std::move(*taken));
    auto again = client::GetConfig(context, run.current.alias, std::move(run.current.aliases), run.seams->logger);
    if (!again) return again.error();
    run.current = std::move(*again);
  }
  const client::Configuration saved = run.current.ToSave();
  if (auto error = saved.Save()) return *error;
  lock.reset();  // the output keeps no other run waiting
  return client::PrintResult(context, run, ConfigFormatter(saved), "Can't marshal config into JSON");
}

}  // namespace kv::commands
