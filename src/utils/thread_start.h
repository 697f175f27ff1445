// The thread seam: how kv starts a thread of its own. The program starts a
// std::thread; tests pass a starter that refuses, as a system at its limit
// of processes or of memory does, to see that a run goes on without one.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace kv {

// Starts a thread that runs `work`, or throws what std::thread throws when
// the system refuses one (std::system_error; std::bad_alloc).
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

// A std::thread with SIGTSTP blocked: a stop typed on the terminal (Ctrl-Z)
// is then taken by the main thread alone, which draws the screen and so
// knows what a stop did to it.
std::thread StartThread(std::function<void()> work);

// Words for a refused thread that tell what happened and what to look at,
// not a bare "Resource temporarily unavailable": `reason` is the system's
// own text.
std::string ThreadRefused(const std::string& reason);

}  // namespace kv
