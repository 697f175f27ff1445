/*
 * Runs one thread that accepts a connection, reads a request head, sends the fixed answer piece by
 * piece, closes, and accepts again. The mutex covers what that thread shares with the destructor
 * and the two Wait methods: the current connection, the counters and the stop flag. The byte
 * written to the wake pipe is never read back, so it stays visible to the poll in Accept and to
 * later calls of Pause. The chosen wire decides whether the answer is cut into pieces before or
 * after encryption.
 */
#include "tests/support/drip_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "tests/support/loopback_server_parts.h"

namespace kv::test {

// A piece of 0 is raised to 1, because Drip would otherwise take empty pieces forever. When a step
// of the start fails, port_ is 0 and no thread runs.
DripServer::DripServer(std::string answer, std::size_t piece, Wire wire, const TestCertificates* certs,
                       std::chrono::microseconds pause)
    : answer_(std::move(answer)), piece_(std::max<std::size_t>(piece, 1)), pause_(pause), wire_(wire) {
  if (wire_ != Wire::kPlain) {
    ctx_ = certs ? ServerContext(*certs) : nullptr;
    if (!ctx_) return;
  }
  fd_ = ListenOnLoopback(port_);
  if (fd_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    port_ = 0;
    return;
  }
  thread_ = std::thread([this] {
    HoldPipeSignal();
    for (int conn = Accept(); conn != kStopped; conn = Accept()) {
      if (conn >= 0) ServeOne(conn);
    }
  });
}

DripServer::~DripServer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // shutdown ends a read or write the thread is blocked in but leaves the descriptor open. The
    // thread closes it itself, under the same lock, so the number cannot have been reused here.
    if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
  }
  if (wake_[1] >= 0 && write(wake_[1], "x", 1) != 1) ADD_FAILURE() << "the drip server could not be woken";
  // The thread uses the descriptors and the context, so it must have ended before they are
  // released.
  if (thread_.joinable()) thread_.join();
  for (int fd : {fd_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
  if (ctx_) SSL_CTX_free(ctx_);
}

std::string DripServer::BaseURL() const {
  return std::string(wire_ == Wire::kPlain ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
}

bool DripServer::WaitForConnection(std::chrono::milliseconds guard) {
  std::unique_lock lock(mu_);
  // The count never goes down, so a connection accepted before this call satisfies it at once.
  return changed_.wait_for(lock, guard, [this] { return accepted_ > 0; });
}

bool DripServer::WaitForAnswer(std::chrono::milliseconds guard) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, guard, [this] { return answers_ > 0; });
}

// Gives a connection, -1 when the caller should just try again, or kStopped to end the thread.
int DripServer::Accept() {
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  if (poll(p, 2, -1) < 0) return errno == EINTR ? -1 : kStopped;
  if (p[1].revents != 0) return kStopped;
  const int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return -1;
  // Each small write goes out at once instead of waiting for the client to
  // acknowledge the one before.
  const int on = 1;
  setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::lock_guard lock(mu_);
  // The destructor may have taken the lock after the poll and found no connection to shut. This
  // one would then be served with nobody to interrupt it, so it is closed here.
  if (stopping_) {
    close(conn);
    return kStopped;
  }
  conn_ = conn;
  ++accepted_;
  changed_.notify_all();
  return conn;
}

void DripServer::ServeOne(int conn) {
  SSL* ssl = nullptr;
  bool ready = true;
  if (wire_ != Wire::kPlain) {
    ssl = SSL_new(ctx_);
    ready = ssl && SSL_set_fd(ssl, conn) == 1 && SSL_accept(ssl) == 1;
  }
  if (ready && ReadHead(conn, ssl)) {
    {
      std::lock_guard lock(mu_);
      // Counted before the first piece is written, so WaitForAnswer can return before a byte has
      // left.
      ++answers_;
      changed_.notify_all();
    }
    auto send_all = [conn](std::string_view bytes) {
      while (!bytes.empty()) {
        const ssize_t n = send(conn, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    };
    switch (wire_) {
      case Wire::kPlain:
        Drip(answer_, send_all);
        break;
      case Wire::kTlsRecordPerPiece:
        // The close alert follows only an answer that went out whole.
        if (Drip(answer_, [ssl](std::string_view bytes) {
              return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
            })) {
          SSL_shutdown(ssl);
        }
        break;
      case Wire::kTlsLargeRecordsInPieces:
        Drip(Encrypted(ssl), send_all);
        break;
    }
  }
  if (ssl) SSL_free(ssl);
  std::lock_guard lock(mu_);
  close(conn);
  conn_ = -1;
}

bool DripServer::ReadHead(int conn, SSL* ssl) {
  std::string head;
  char buf[4096];
  // The search covers all bytes so far, so a blank line split between two reads is still found.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ssl ? SSL_read(ssl, buf, sizeof buf) : recv(conn, buf, sizeof buf, 0);
    if (n < 0 && !ssl && errno == EINTR) continue;
    if (n <= 0) return false;
    head.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

template <class Write>
bool DripServer::Drip(std::string_view bytes, Write write) {
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, piece_);
    if (!write(piece)) return false;
    bytes.remove_prefix(piece.size());
    // There is no pause after the last piece: 10 bytes in pieces of 4 go out as 4, 4 and 2 with
    // two pauses.
    if (!bytes.empty() && !Pause()) return false;
  }
  return true;
}

std::string DripServer::Encrypted(SSL* ssl) {
  // The records go to memory, the connection still reads from the socket.
  BIO* records = BIO_new(BIO_s_mem());
  if (!records) return {};
  // This must come after the handshake, whose replies need the socket. From here on what ssl
  // writes stays in memory, and the caller sends it.
  SSL_set0_wbio(ssl, records);  // taken by ssl
  SSL_set_max_send_fragment(ssl, SSL3_RT_MAX_PLAIN_LENGTH);
  if (SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size())) != static_cast<int>(answer_.size())) return {};
  SSL_shutdown(ssl);
  char* data = nullptr;
  const long size = BIO_get_mem_data(records, &data);
  // Copied out because the memory belongs to records, which SSL_free releases.
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

bool DripServer::Pause() {
  pollfd wake{wake_[0], POLLIN, 0};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause_);
  // ppoll takes nanoseconds, where poll could not express a pause below a millisecond. A pause of
  // 1,500,000 µs splits into 1 s and 500,000,000 ns.
  const timespec pause{static_cast<time_t>(seconds.count()),
                       static_cast<long>(std::chrono::nanoseconds(pause_ - seconds).count())};
  const int woken = ppoll(&wake, 1, &pause, nullptr);
  // An interrupted wait counts as a finished pause, so a signal only shortens it.
  return woken == 0 || (woken < 0 && errno == EINTR);
}

}  // namespace kv::test
