/*
 * Registers the config group: save, review and clear-session. Each pairs SetGlobals as its
 * before-hook with an action wrapped by WithRunState, so the hook has refreshed the run's current
 * configuration by the time the action receives the run state. SetGlobals is also the
 * application's own before-hook, and a later load starts from the aliases the earlier one left in
 * memory.
 */
#include "src/commands/config.h"

#include "src/client/action.h"
#include "src/client/config/set_globals.h"
#include "src/commands/config_clear_session.h"
#include "src/commands/config_review.h"
#include "src/commands/config_save.h"
#include "src/commands/global_flags.h"

namespace kv::commands {

void SetupConfig(cli::App& app) {
  // Each sub-command loads the configuration again, so the connection options
  // written after save and review select and change the alias.
  cli::Command save{.name = "save",
                    .usage = "save the configuration",
                    .description = "Save the parameters from the options in the configuration file",
                    .options = ConnectionFlags(),
                    .max_args = 0,
                    .before = client::SetGlobals,
                    .action = client::WithRunState(ConfigSave)};
  // Takes the same ConnectionFlags as save, so both accept the same options after their name; an
  // option added there reaches both.
  cli::Command review{.name = "review",
                      .usage = "review the configuration",
                      .description = "Initiate a connection with the saved configuration",
                      .options = ConnectionFlags(),
                      .max_args = 0,
                      .before = client::SetGlobals,
                      .action = client::WithRunState(ConfigReview)};
  // Declares no connection options of its own, unlike save and review, but still needs the hook so
  // that its action finds the configuration loaded.
  cli::Command clear_session{.name = "clear-session",
                             .usage = "clear persisted session",
                             .description = "Clear persisted Device Authorization session",
                             .max_args = 0,
                             .before = client::SetGlobals,
                             .action = client::WithRunState(ConfigClearSession)};
  // The commands are moved into the group, so they must be complete by now; a change made to the
  // locals after this would not reach the application.
  app.commands.push_back({.name = "config",
                          .usage = "configure the Rovoda Client",
                          .commands = {std::move(save), std::move(review), std::move(clear_session)}});
}

}  // namespace kv::commands
