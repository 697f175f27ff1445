// kv: the command-line client of the Rovoda data-management server.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "src/commands/app.h"
#include "src/commands/exit_status.h"
#include "src/commands/platform_seams.h"

namespace {

// The fatal line of a run that memory ran out on before it could start,
// made beforehand, straight to standard error: no console is needed.
int OutOfMemoryAtStart() {
  const std::string_view line = kv::commands::kOutOfMemoryLine;
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  return 1;
}

// The C++ library sets memory aside when it is loaded (some 70 KiB), to
// throw std::bad_alloc with when memory runs out; where even that could not
// be had, any throw ends the program by std::terminate. So a run that
// cannot have as much when it starts is told it ran out without a throw.
// Below the size the C library maps on its own (128 KiB), so asking changes
// nothing of how later blocks are made.
bool HasRoomToStart() {
  constexpr std::size_t kRoom = 96 << 10;
  void* volatile block = std::malloc(kRoom);  // volatile: asked for, not optimised away
  const bool had = block != nullptr;
  std::free(block);
  return had;
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasRoomToStart()) return OutOfMemoryAtStart();
  try {
    std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "kv";
    if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    kv::StdConsole console;
    kv::Logger logger(console);
    return kv::commands::RunKv(name, {argv + (argc > 0 ? 1 : 0), argv + argc},
                               kv::commands::PlatformSeams(console, logger));
  } catch (...) {
    // Memory ran out before the run could start: its name, its arguments,
    // the console, the seams (nothing else is made here, and RunKv ends
    // every failure of its own).
    return OutOfMemoryAtStart();
  }
}
