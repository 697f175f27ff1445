// A loopback HTTP/1.1 server for wire tests: it records every request byte
// for byte and answers with scripted raw bytes.
//
//   kvtest::RawServer server;
//   ASSERT_TRUE(server.Start());
//   server.Enqueue(kvtest::Answer(404, "Not Found", {{"Content-Type", "text/plain"}}, "gone"));
//   ... send a request to server.BaseURL() + "/path" ...
//   ASSERT_TRUE(server.WaitForRequests(1));
//   EXPECT_EQ(server.Requests()[0].method, "GET");
//
// Scripted replies are used in the order requests complete, whatever their
// connection; with none left the answer is "200 OK" with an empty body.
// Connections are kept alive for further requests until the client closes
// them, a reply closes them, or the server stops. A client that reuses a kept
// connection may retry a request whose connection was closed without any
// answer byte; script such closes for the first request of a fresh client.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kvtest {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct CapturedRequest {
  // Every byte as received: request line, header lines, blank line, body
  // (with its chunked framing when it came chunked).
  std::string raw;
  std::string method;
  std::string target;   // path and query as on the request line
  std::string version;  // "HTTP/1.1"
  HeaderList headers;   // names as sent, values without surrounding blanks, in order
  std::string body;     // the body's content (chunked framing removed)
  int connection = 0;   // which connection it came on: 0 for the first accepted, and so on
  // Closed on without an answer by DropRequestsOnKeptConnections: never
  // taken, and no scripted reply used for it.
  bool dropped = false;

  // The header names in order, one per line.
  std::vector<std::string> HeaderNames() const;
  // The values of every line named name (case-insensitive), in order.
  std::vector<std::string> HeaderValues(std::string_view name) const;
  // The first value under name (case-insensitive), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
};

// An answer with Content-Length added after the given headers (unless they
// hold one). An empty reason gives the status line "HTTP/1.1 <code> " with no
// reason phrase.
std::string Answer(int code, std::string_view reason, const HeaderList& headers = {}, std::string_view body = {});
// An answer with "Transfer-Encoding: chunked" added after the given headers
// and the body sent as the given chunks (empty chunks are skipped: an empty
// chunk would end the body).
std::string ChunkedAnswer(int code, std::string_view reason, const HeaderList& headers,
                          const std::vector<std::string>& chunks);

class RawServer {
 public:
  RawServer() = default;
  ~RawServer();  // stops the server
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // Listens on 127.0.0.1 at a free port. False when that fails.
  bool Start();
  // Closes every connection and joins every thread. Called again, does nothing.
  void Stop();

  int Port() const { return port_; }
  std::string BaseURL() const;  // "http://127.0.0.1:PORT"

  // The next reply: these bytes, sent whole; the connection stays open unless
  // the answer's head says "Connection: close".
  void Enqueue(std::string raw_answer);
  // The next reply: these bytes (a partial answer, or nothing), then the
  // connection is closed.
  void EnqueueThenClose(std::string raw_bytes);
  // The next reply: the connection is closed right after the request is read.
  void EnqueueClose() { EnqueueThenClose(""); }
  // The next reply: none. The connection stays open, unanswered, until the
  // client closes it or the server stops.
  void EnqueueNoAnswer();
  // The next reply: head, then piece over and over, never ending, until the
  // client stops reading or closes the connection, or the server stops.
  void EnqueueEndless(std::string head, std::string piece);

  // From now on, a request that comes on a connection that already carried
  // one is recorded as dropped and its connection closed without a byte of
  // answer, as a server does that closes a kept connection it took for idle
  // just as a request arrives on it: the request never reached the server's
  // work. Requests on new connections are answered as scripted.
  void DropRequestsOnKeptConnections();

  // The requests read so far, in the order they completed.
  std::vector<CapturedRequest> Requests() const;
  size_t RequestCount() const;
  // Waits until at least n requests were read; false on timeout (by default
  // a minute: only a guard against a hang, far past what a request takes
  // to arrive on a slow, busy machine).
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::minutes(1)) const;
  // Connections accepted so far.
  int Connections() const;

 private:
  struct Reply {
    enum class Kind { kAnswer, kThenClose, kNoAnswer, kEndless } kind = Kind::kAnswer;
    std::string bytes;
    std::string repeated;  // kEndless: sent again and again after bytes
  };

  void AcceptLoop();
  void Serve(int fd, int connection);
  // The reply to a request, the request being the connection's first or
  // not; none for one dropped.
  std::optional<Reply> Record(CapturedRequest request, bool first_on_connection);
  void Forget(int fd);

  int listen_fd_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  int port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool drop_on_kept_ = false;
  std::deque<Reply> replies_;
  std::vector<CapturedRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  int connections_ = 0;
};

}  // namespace kvtest
