#include "src/client/output/stream_write.h"

#include <new>

namespace kv::client {

StreamWrite WriteAndFlush(std::ostream& out, const std::function<void(std::ostream&)>& write) {
  if (!out.good()) {
    out.setstate(std::ios::badbit);
    return StreamWrite::kFailed;
  }
  const std::ios::iostate mask = out.exceptions();
  StreamWrite result = StreamWrite::kWritten;
  try {
    out.exceptions(std::ios::badbit);  // the stream is good: nothing is thrown here
    write(out);
    out.flush();
  } catch (const std::bad_alloc&) {
    result = StreamWrite::kOutOfMemory;
  } catch (const std::ios::failure&) {
    result = StreamWrite::kFailed;
  }
  // Memory that ran out is no failure of the output: the stream stays
  // good for a later text (the stream marked itself failed when it caught
  // its buffer's exception).
  if (result == StreamWrite::kOutOfMemory) out.clear();
  try {
    out.exceptions(mask);
    if (result == StreamWrite::kFailed) out.setstate(std::ios::badbit);
  } catch (const std::ios::failure&) {
    // The caller's own mask holds badbit: the stream's state is set all the
    // same, and the result says what failed.
  }
  return result;
}

}  // namespace kv::client
