#include "src/client/output/text_stream.h"

#include <sstream>

namespace kv::client {

std::string TextOf(const std::function<void(std::ostream&)>& write) {
  std::ostringstream out;
  // A stream whose mask holds badbit rethrows the exception a write met
  // instead of only setting the bit.
  out.exceptions(std::ios::badbit);
  write(out);
  return std::move(out).str();
}

}  // namespace kv::client
