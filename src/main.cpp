// kv: the command-line client of the Rovoda data-management server.
#include <string>
#include <vector>

#include "src/commands/app.h"
#include "src/commands/platform_seams.h"

int main(int argc, char** argv) {
  std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "kv";
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  kv::StdConsole console;
  kv::Logger logger(console);
  return kv::commands::RunKv(name, {argv + (argc > 0 ? 1 : 0), argv + argc},
                             kv::commands::PlatformSeams(console, logger));
}
