// kv: the command-line client of the Rovoda data-management server.
#include <unistd.h>

#include <string>
#include <vector>

#include "src/commands/app.h"
#include "src/commands/exit_status.h"
#include "src/commands/platform_seams.h"

int main(int argc, char** argv) {
  try {
    std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "kv";
    if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    kv::StdConsole console;
    kv::Logger logger(console);
    return kv::commands::RunKv(name, {argv + (argc > 0 ? 1 : 0), argv + argc},
                               kv::commands::PlatformSeams(console, logger));
  } catch (...) {
    // Memory ran out before the run could start (its name, its arguments,
    // the console, the seams: nothing else is made here, and RunKv ends
    // every failure of its own): the fatal line made beforehand goes
    // straight to standard error, which needs no console.
    const std::string_view line = kv::commands::kOutOfMemoryLine;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    return 1;
  }
}
