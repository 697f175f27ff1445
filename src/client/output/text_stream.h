// Text made through a string stream. A string stream that cannot grow
// (memory that cannot be had) only sets its badbit and keeps what it held:
// the text would be cut short without a word. Here that failure is the
// exception that caused it.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace kv::client {

// What `write` writes to a string stream. A failed write throws what made it
// fail (std::bad_alloc when the stream could not grow).
std::string TextOf(const std::function<void(std::ostream&)>& write);

}  // namespace kv::client
