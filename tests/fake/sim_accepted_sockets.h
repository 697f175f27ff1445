// The connections the HTTP/1.1 host accepted, tracked so that it can end
// them though its HTTP library never hands their sockets over: those that
// wait for a request when the host stops (a kept connection waiting for its
// next request would otherwise hold the stop for the whole keep-alive
// time), those that waited too long for one, and one whose answer is to be
// lost. Each carries the number the server gave its connection.
//
// The socket just accepted is found among the process's open files: the one
// socket bound to the listening address, connected, and not tracked yet. A
// duplicate of it is kept while it is served, so that the number used to
// shut it never names another file the process opened meanwhile; the library
// still sends its FIN when it ends the connection, since it shuts the socket
// before closing it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

class AcceptedSockets {
 public:
  // The address and port the listening socket is bound to: a numeric
  // address, as the options give it.
  AcceptedSockets(const std::string& host, int port);
  ~AcceptedSockets();
  AcceptedSockets(const AcceptedSockets&) = delete;
  AcceptedSockets& operator=(const AcceptedSockets&) = delete;

  // Tracks the socket accepted last, before any later one is accepted, as
  // the server's connection `number`; gives the id to Forget it by, or none
  // when no such socket was found. It waits for a request from now on.
  std::optional<std::uint64_t> TrackNewest(int number);
  // Once its connection is served.
  void Forget(std::uint64_t id);

  // The number of the connection whose peer has this numeric address and
  // port; none when no connection of that peer is tracked.
  std::optional<int> NumberOf(const std::string& address, int port);

  // Shuts both directions of the connection whose peer has this numeric
  // address and port; false when no connection of that peer is tracked.
  bool ShutPeer(const std::string& address, int port);

  // Between a request's head and the end of its answer the connection of
  // this peer is busy; else it waits for a request, from the end of its
  // answer on.
  void SetBusy(const std::string& address, int port, bool busy);

  // Shuts the reading side of every connection that has waited for a
  // request `idle` or longer with nothing come meanwhile (as EndIdle does):
  // the thread that waits on it reads the end of the stream and ends the
  // connection. A connection on which bytes came that are not yet a request
  // (a head still on its way, a TLS handshake) waits from when they were
  // found. Gives the earliest time one of the others may have waited that
  // long, `idle` from now at the latest: a connection that begins to wait
  // after this call cannot have waited that long before then.
  std::chrono::steady_clock::time_point EndWaitingFor(std::chrono::milliseconds idle);

  // Shuts the reading side of every connection that waits for a request,
  // now and as each does from now on (a busy one once its answer is
  // written): the thread that waits on it reads the end of the stream and
  // ends the connection.
  void EndIdle();

 private:
  struct Tracked {
    std::uint64_t id = 0;
    int number = -1;  // the server's number for the connection
    int fd = -1;      // the duplicate
    ino_t inode = 0;
    std::string peer_address;
    int peer_port = 0;
    bool busy = false;
    // While it waits for a request: since when, and how many bytes had come
    // on it then, less those still unread (what the library had taken in).
    // The kernel's count of bytes received tells whether anything came
    // since, even bytes the library read before it marked a request busy.
    std::chrono::steady_clock::time_point waiting_since{};
    std::uint64_t taken_in = 0;
    bool ended = false;  // its reading side is shut
  };

  // The candidate: a socket bound to local_, not listening, with a peer.
  std::optional<Tracked> Inspect(int fd) const;
  bool IsTracked(ino_t inode) const;
  Tracked* OfPeer(const std::string& address, int port);

  std::string local_address_;
  int local_port_ = 0;
  std::mutex mu_;
  std::vector<Tracked> tracked_;  // guarded by mu_
  std::uint64_t next_id_ = 1;     // guarded by mu_
  bool ending_ = false;           // guarded by mu_
};

}  // namespace kvtest
