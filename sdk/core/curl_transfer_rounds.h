// The rounds of one libcurl transfer once its request went out: what moved
// in each (the bytes libcurl's callbacks saw, and what the kernel says of
// the connection's socket), how the loop waits for the next round, and
// whether the transfer is stuck.
//
// libcurl 7.88's HTTP/2 layer asks to be told when the socket is writable
// while the server's flow control holds a request's body back; it is, so a
// wait on what libcurl asks for returns at once, round after round, with
// nothing libcurl may send: the loop would burn a core until the server
// opens its window again. After a round the wait said ready for and in
// which nothing moved, the next wait is for the server's bytes only (or
// libcurl's timer, or the loop's interval); a round in which anything moves
// brings back the wait libcurl asks for.
//
// The same layer gets stuck after the socket refused for now a write of the
// frame that carries a request's body: it sends the frame again, then asks
// only to write and never reads again, while the rest of the answer waits
// in the socket. A transfer is taken for stuck when, round after round,
// nothing moved either way, bytes of the server wait unread in the socket
// and libcurl does not ask to read them: a sound transfer never leaves the
// server's bytes unread without asking for them, however slowly it goes.
// A transfer stuck in another way waits for the stall bound.
#pragma once

#include <curl/curl.h>

#include <optional>

#include "sdk/core/socket_traffic.h"

namespace sdk::internal {

class TransferRounds {
 public:
  struct Outcome {
    // Bytes came from the server in the round (read by libcurl or not).
    bool received = false;
    // The transfer is stuck: see above.
    bool stuck = false;
  };

  // The rounds in a row that find the transfer stuck before it is told so.
  // Each such round returns at once (bytes wait to be read): together they
  // take a few milliseconds.
  static constexpr int kStuckRounds = 20;

  // Looks at the round libcurl just made; callbacks_moved: libcurl's header,
  // body or upload callbacks saw bytes in it.
  Outcome Look(CURLM* multi, bool callbacks_moved);
  // Waits for the next round, at most interval_ms; ready is set to the
  // number of sockets ready. libcurl's error, or CURLM_OK.
  CURLMcode Wait(CURLM* multi, int interval_ms, int& ready);

 private:
  // The connection's socket, once libcurl waited on it alone; -1 before.
  int fd_ = -1;
  // What the kernel said of it at the last round that asked.
  std::optional<SocketTraffic> traffic_;
  // The last wait said a socket was ready.
  bool ready_ = false;
  // The next wait is for the server's bytes only.
  bool hold_writes_ = false;
  int stuck_rounds_ = 0;
};

}  // namespace sdk::internal
