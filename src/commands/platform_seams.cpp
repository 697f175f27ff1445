/*
 * Gathers what a real run takes from the system; the functions are handed over uncalled, while the
 * clock and TMPDIR are taken here, once per call.
 */
#include "src/commands/platform_seams.h"

#include "src/cli/app.h"
#include "src/client/connection/device_flow_browser.h"
#include "src/tasks/progress/interrupt.h"

namespace kv::commands {

Seams PlatformSeams(Console& console, Logger& logger) {
  // An unset and an empty TMPDIR end alike, as /tmp.
  std::string temp_folder = cli::ProcessEnv("TMPDIR").value_or("");
  if (temp_folder.empty()) temp_folder = "/tmp";
  return Seams{.console = console,
               .logger = logger,
               .clock = SystemClock(),
               .env = cli::ProcessEnv,
               .make_http_client = sdk::NewCurlHttpClient,
               .open_browser = client::OpenInBrowser,
               .watch_interrupt = tasks::WatchInterrupt,
               .start_thread = StartThread,
               .temp_folder = std::move(temp_folder)};
}

}  // namespace kv::commands
