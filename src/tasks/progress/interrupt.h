// Ctrl-C and Ctrl-Z while the live display runs. The signal handlers only
// note the signal. On Ctrl-C the display sees it within a tenth of a second
// (while its reads run between its frames, once the read under way ends),
// stops its reads, ends its frame, and then hands the signal back so that kv
// ends by it (a shell loop around kv stops too); a Ctrl-C that comes as the
// display ends, or while it closes, is handed back when the watch ends.
// Nothing is sent to the server. On Ctrl-Z kv stops as any job does; once it goes on (`fg`), its
// next frame starts below what the shell wrote meanwhile instead of going
// back over it.
#pragma once

#include <memory>

#include "src/utils/interrupt.h"

namespace kv::tasks {

using kv::Interrupt;

// Watches SIGINT and SIGTSTP for as long as the object lives; the earlier
// handling comes back when it ends. A signal ignored when the watch starts
// stays ignored. SIGTSTP is held back only on the thread that calls
// HoldStop: the display's other threads run with it blocked, so that the
// stop always comes on the thread that draws.
std::unique_ptr<Interrupt> WatchInterrupt();

}  // namespace kv::tasks
