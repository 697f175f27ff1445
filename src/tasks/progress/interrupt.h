// Ctrl-C while the live display runs. The signal handler only notes the
// signal; the display sees it within a tenth of a second, stops its reads,
// ends its frame, and then hands the signal back so that kv ends by it (a
// shell loop around kv stops too). Nothing is sent to the server.
#pragma once

#include <memory>

#include "src/utils/interrupt.h"

namespace kv::tasks {

using kv::Interrupt;

// Watches SIGINT for as long as the object lives; the earlier handling comes
// back when it ends. A SIGINT ignored when the watch starts stays ignored.
std::unique_ptr<Interrupt> WatchInterrupt();

}  // namespace kv::tasks
