#include "sdk/core/curl_transfer_rounds.h"

#include <poll.h>
#include <sys/select.h>

#include <algorithm>

namespace sdk::internal {
namespace {

// What libcurl waits on: its one socket, and whether it asks to read it
// (else it asks only to write).
struct Wanted {
  int fd = -1;  // -1: no socket, or more than one
  bool read = false;
};

// Asks libcurl which sockets it waits on. A socket past FD_SETSIZE is not
// told (libcurl leaves it out of the sets): the socket is then unknown, and
// the loop waits as libcurl asks, taking nothing for stuck.
Wanted WantedOf(CURLM* multi) {
  fd_set read_set;
  fd_set write_set;
  fd_set error_set;
  FD_ZERO(&read_set);
  FD_ZERO(&write_set);
  FD_ZERO(&error_set);
  int highest = -1;
  Wanted wanted;
  if (curl_multi_fdset(multi, &read_set, &write_set, &error_set, &highest) != CURLM_OK || highest < 0 ||
      highest >= FD_SETSIZE) {
    return wanted;
  }
  for (int fd = 0; fd <= highest; ++fd) {
    const bool read = FD_ISSET(fd, &read_set);
    if (!read && !FD_ISSET(fd, &write_set)) continue;
    if (wanted.fd >= 0) return Wanted{};
    wanted = Wanted{fd, read};
  }
  return wanted;
}

}  // namespace

TransferRounds::Outcome TransferRounds::Look(CURLM* multi, bool callbacks_moved) {
  Outcome outcome;
  const Wanted wanted = WantedOf(multi);
  // libcurl waiting on its timer alone keeps the socket it last waited on.
  if (wanted.fd >= 0) fd_ = wanted.fd;
  const std::optional<SocketTraffic> now = ReadSocketTraffic(fd_);
  const std::optional<SocketTraffic> before = traffic_;
  traffic_ = now;
  if (now && before) {
    outcome.received = now->received != before->received;
  }
  // Without two readings of the kernel's counters, the round counts as one
  // in which something moved.
  const bool moved = callbacks_moved || !now || !before || outcome.received || now->written != before->written;
  hold_writes_ = !moved && ready_ && fd_ >= 0;
  const bool unread_left = !moved && wanted.fd >= 0 && !wanted.read && now->unread > 0;
  stuck_rounds_ = unread_left ? stuck_rounds_ + 1 : 0;
  outcome.stuck = stuck_rounds_ >= kStuckRounds;
  return outcome;
}

CURLMcode TransferRounds::Wait(CURLM* multi, int interval_ms, int& ready) {
  if (!hold_writes_) {
    const CURLMcode code = curl_multi_poll(multi, nullptr, 0, interval_ms, &ready);
    ready_ = code == CURLM_OK && ready > 0;
    return code;
  }
  long timer_ms = -1;
  if (curl_multi_timeout(multi, &timer_ms) == CURLM_OK && timer_ms >= 0) {
    interval_ms = static_cast<int>(std::min<long>(interval_ms, timer_ms));
  }
  pollfd server_bytes{fd_, POLLIN, 0};
  const int polled = ::poll(&server_bytes, 1, interval_ms);
  // A signal ends the wait early; an error of the socket is libcurl's to
  // find in its next round.
  ready = polled > 0 ? 1 : 0;
  ready_ = ready > 0;
  return CURLM_OK;
}

}  // namespace sdk::internal
