// A write to a stream that tells memory that ran out from an output that
// failed. A plain std::ostream cannot: it takes an exception its buffer
// throws (a filter's std::bad_alloc) for a failed write and only sets
// badbit, so that memory that ran out would be told as an output that
// cannot be written.
#pragma once

#include <functional>
#include <ostream>

namespace kv::client {

enum class StreamWrite {
  kWritten,      // the whole text went through, and was flushed
  kFailed,       // the output took it only in part, or not at all
  kOutOfMemory,  // the text, or a buffer on the way, could not have the memory it asked for
};

// Runs `write` on `out`, then flushes it. While `write` runs the stream
// throws on failure (its exception mask is badbit, and is given back
// after), so that a buffer's std::bad_alloc reaches here as it came. The
// stream fails (badbit) when the output did; memory that ran out leaves it
// good, so that a later text may still go through (what was written of
// this one stays written).
StreamWrite WriteAndFlush(std::ostream& out, const std::function<void(std::ostream&)>& write);

}  // namespace kv::client
