// What the kernel tells of a TCP connection's traffic, whatever the library
// on top of the socket made of it so far: a byte that came from the peer
// counts once it arrived, read or not, and one written once the socket took
// it, sent or still queued.
#pragma once

#include <cstdint>
#include <optional>

namespace sdk::internal {

struct SocketTraffic {
  // The bytes that came from the peer so far, read or not.
  uint64_t received = 0;
  // The bytes written to the socket so far: those the peer acknowledged and
  // those still queued.
  uint64_t written = 0;
  // The bytes that came and wait to be read.
  uint64_t unread = 0;
};

// The traffic of the TCP socket fd; nothing when fd is no TCP socket or the
// kernel cannot tell.
std::optional<SocketTraffic> ReadSocketTraffic(int fd);

}  // namespace sdk::internal
