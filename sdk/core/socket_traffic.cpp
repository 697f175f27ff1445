/*
 * Combines TCP_INFO counters with two queue-size ioctls into one traffic reading, giving nothing
 * if any query fails.
 */
#include "sdk/core/socket_traffic.h"

// The kernel's own header: its tcp_info holds the byte counters (the C
// library's copy may not).
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace sdk::internal {

std::optional<SocketTraffic> ReadSocketTraffic(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  // The kernel sets length to what it filled in; a shorter struct would leave the received counter
  // at zero, looking like real data.
  if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
    return std::nullopt;
  }
  int unread = 0;
  int queued = 0;
  if (ioctl(fd, SIOCINQ, &unread) != 0 || ioctl(fd, SIOCOUTQ, &queued) != 0 || unread < 0 || queued < 0) {
    return std::nullopt;
  }
  // SIOCOUTQ counts unacknowledged bytes, so 1000 acknowledged and 200 queued make 1200 written.
  return SocketTraffic{.received = info.tcpi_bytes_received,
                       .written = info.tcpi_bytes_acked + static_cast<uint64_t>(queued),
                       .unread = static_cast<uint64_t>(unread)};
}

}  // namespace sdk::internal
