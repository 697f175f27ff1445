#include "src/commands/app.h"

#include <array>
#include <exception>
#include <memory>
#include <new>
#include <system_error>

#include "src/client/config/configuration_load.h"
#include "src/client/config/set_globals.h"
#include "src/client/output/output_failure.h"
#include "src/client/run_state.h"
#include "src/commands/admin.h"
#include "src/commands/config.h"
#include "src/commands/copy_move.h"
#include "src/commands/exit_status.h"
#include "src/commands/global_flags.h"
#include "src/commands/task.h"
#include "src/utils/thread_start.h"
#include "src/version.h"

namespace kv::commands {

cli::App BuildApp(std::string name, std::string default_config_dir, std::shared_ptr<Clock> clock) {
  cli::App app{.name = std::move(name),
               .usage = "Rovoda CLI",
               .version = kVersion,
               .notice =
                   "Proprietary software of the Rovoda project. All rights reserved.\n"
                   "Use is subject to the terms of your licence agreement.",
               .options = GlobalFlags(default_config_dir),
               .before = client::SetGlobals};
  SetupAdmin(app, std::move(clock));
  SetupConfig(app);
  SetupCopyMove(app);
  SetupTask(app);
  return app;
}

namespace {

// Runs kv. The program's errors are values; an exception that still reaches
// here (memory that cannot be had, whatever asked for it) ends the run as
// a failure with its text, never as an abort. `work` is what the run made
// or set going on the server: the failure names it, an exception's too.
std::optional<cli::Failure> Run(std::string name, const std::vector<std::string>& args, const Seams& seams,
                                const std::shared_ptr<client::StartedWork>& work) {
  try {
    const cli::App app = BuildApp(std::move(name), client::GetKVPath(seams.env), seams.clock);
    cli::Runtime runtime{.console = seams.console, .env = seams.env,
                         .data = client::RunState{.seams = &seams, .work = work}};
    return cli::Run(app, args, runtime);
  } catch (const std::bad_alloc&) {
    return cli::Failure(sdk::Error("out of memory"));
  } catch (const std::system_error& error) {
    // What the threads' parts throw when the system refuses them, told in
    // words that say what ran short.
    if (error.code() == std::errc::not_enough_memory) return cli::Failure(sdk::Error("out of memory"));
    if (error.code() == std::errc::resource_unavailable_try_again) {
      return cli::Failure(sdk::Error(ThreadRefused(error.what())));
    }
    return cli::Failure(sdk::Error(error.what()));
  } catch (const std::exception& error) {
    return cli::Failure(sdk::Error(error.what()));
  } catch (...) {
    return cli::Failure(sdk::Error("unexpected failure"));
  }
}

}  // namespace

int RunKv(std::string name, const std::vector<std::string>& args, const Seams& seams) {
  std::shared_ptr<client::StartedWork> work;
  int status = 1;
  try {
    work = std::make_shared<client::StartedWork>();
    std::optional<cli::Failure> failure = Run(std::move(name), args, seams, work);
    if (!failure) failure = client::OutputFailure(seams.console);
    // A success writes nothing more: what names the work is made only for
    // a failure.
    status = failure ? ExitStatus(failure, seams.logger, work->Fields()) : 0;
  } catch (...) {
    // Memory ran out where Run's handlers cannot tell it: for the room
    // below, for the failure of a run that ran out, or for the failure's
    // line (nothing else is made on the way there). The last line is
    // written from room reserved beforehand, naming the work all the same.
    if (work) {
      work->WriteOutOfMemoryLine(seams.logger, kRunFailure);
    } else {
      seams.logger.WriteMadeLine(std::array{kOutOfMemoryLine});
    }
  }
  // A warning that could not be written leaves the run failed; a lost info
  // line does not (Logger::LostMessage).
  return status == 0 && seams.logger.LostMessage() ? 1 : status;
}

}  // namespace kv::commands
