/*
 * Runs a loopback HTTP/1.1 server on plain sockets: one thread accepts, and a thread per
 * connection reads requests, records them and sends back scripted bytes. Bytes gather in a
 * per-connection buffer that ParseRequest parses from its start again after each read, until a
 * whole request is there. Record then stores the request and takes the next queued reply in one
 * step under mu_, which also guards the open descriptors and worker threads. Stop relies on an
 * order: end the accepting thread, shut the connections down, join the workers, then close the
 * descriptors.
 */
#include "tests/fake/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "sdk/core/ascii.h"

namespace kvtest {
namespace {

// Bounds of what one request may hold; a longer one closes its connection.
constexpr size_t kMaxHead = 1 << 20;
constexpr size_t kMaxBody = 64u << 20;

constexpr std::string_view kDefaultAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// A string of blanks only gives an empty view; past that check the second search cannot fail.
std::string_view Trim(std::string_view s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == s.npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The value of a number written in the given base, or nothing.
std::optional<size_t> ParseNumber(std::string_view s, int base) {
  // Fifteen hex digits are 60 bits, so the sum below cannot overflow a 64-bit size_t, nor can
  // adding a body size to it.
  if (s.empty() || s.size() > 15) return std::nullopt;
  size_t value = 0;
  for (char c : s) {
    const int digit = sdk::HexDigitValue(c);
    // Rejects hex letters in a decimal number: 'a' has the value 10, which is not below base 10.
    if (digit >= base) return std::nullopt;
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<size_t>(digit);
  }
  return value;
}

// kIncomplete makes Serve read more bytes and parse again; kMalformed makes it end the connection
// with the request neither recorded nor answered.
enum class Parsed { kIncomplete, kDone, kMalformed };

// Reads a chunked body starting at pos; on kDone, pos is just past it.
Parsed ParseChunkedBody(std::string_view buf, size_t& pos, std::string& body) {
  while (true) {
    size_t eol = buf.find("\r\n", pos);
    // A size line still without its end after 1024 bytes is refused rather than waited for.
    if (eol == buf.npos) return buf.size() - pos > 1024 ? Parsed::kMalformed : Parsed::kIncomplete;
    std::string_view size_text = Trim(buf.substr(pos, eol - pos));
    // Drops a chunk extension: "1a;x=y" leaves "1a", which is 26 bytes.
    size_text = Trim(size_text.substr(0, size_text.find(';')));
    auto size = ParseNumber(size_text, 16);
    // The limit holds for the sum of the chunks so far, so many small chunks cannot pass it
    // either.
    if (!size || body.size() + *size > kMaxBody) return Parsed::kMalformed;
    pos = eol + 2;
    if (*size == 0) {
      // Trailer lines up to a blank line.
      while (true) {
        // With no trailers, "0\r\n\r\n" leaves pos at the second line end, so the first line found
        // is blank and the body is done.
        size_t end = buf.find("\r\n", pos);
        if (end == buf.npos) return Parsed::kIncomplete;
        bool blank = end == pos;
        pos = end + 2;
        if (blank) return Parsed::kDone;
      }
    }
    // The two extra bytes are the line end after the data. For "5\r\nhello\r\n" the data starts at
    // 3, the line end is at 8 and the next size line starts at 10.
    if (buf.size() < pos + *size + 2) return Parsed::kIncomplete;
    if (buf.substr(pos + *size, 2) != "\r\n") return Parsed::kMalformed;
    body.append(buf.substr(pos, *size));
    pos += *size + 2;
  }
}

// Reads the request at the start of buf; on kDone, consumed is its length.
Parsed ParseRequest(std::string_view buf, CapturedRequest& out, size_t& consumed) {
  size_t head_end = buf.find("\r\n\r\n");
  if (head_end == buf.npos) return buf.size() > kMaxHead ? Parsed::kMalformed : Parsed::kIncomplete;
  // Keeps the last header's line end, so the searches for a line end below find one for each line,
  // the last included.
  std::string_view head = buf.substr(0, head_end + 2);
  CapturedRequest req;

  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  size_t first = line.find(' ');
  size_t last = line.rfind(' ');
  // Needs two separate spaces. In "GET /a HTTP/1.1" they are at 3 and 6, so the target is the 2
  // bytes from 4; spaces further in would stay part of the target.
  if (first == line.npos || first == last) return Parsed::kMalformed;
  req.method = line.substr(0, first);
  req.target = line.substr(first + 1, last - first - 1);
  req.version = line.substr(last + 1);

  bool chunked = false;
  std::optional<size_t> length;
  for (size_t pos = eol + 2; pos < head.size();) {
    size_t end = head.find("\r\n", pos);
    std::string_view field = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = field.find(':');
    if (colon == field.npos) return Parsed::kMalformed;
    std::string_view name = field.substr(0, colon);
    std::string_view value = Trim(field.substr(colon + 1));
    if (sdk::EqualFoldAscii(name, "Transfer-Encoding") && sdk::ContainsFoldAscii(value, "chunked")) chunked = true;
    if (sdk::EqualFoldAscii(name, "Content-Length")) {
      length = ParseNumber(value, 10);
      if (!length || *length > kMaxBody) return Parsed::kMalformed;
    }
    req.headers.emplace_back(std::string(name), std::string(value));
  }

  size_t pos = head_end + 4;
  // Chunked framing wins over a Content-Length. With neither, the request ends at its blank line
  // and the body is empty.
  if (chunked) {
    Parsed body = ParseChunkedBody(buf, pos, req.body);
    if (body != Parsed::kDone) return body;
  } else if (length) {
    if (buf.size() < pos + *length) return Parsed::kIncomplete;
    req.body = buf.substr(pos, *length);
    pos += *length;
  }
  req.raw = buf.substr(0, pos);
  consumed = pos;
  // Results are handed over only here, so an incomplete or malformed parse leaves out and consumed
  // as they were.
  out = std::move(req);
  return Parsed::kDone;
}

// Whether an answer's head says "Connection: close".
bool AsksToClose(std::string_view answer) {
  std::string_view head = answer.substr(0, answer.find("\r\n\r\n"));
  for (size_t pos = 0; pos < head.size();) {
    // The head was cut before its last line end, so the search finds nothing on the last line and
    // the end of the head is used instead.
    size_t end = std::min(head.find("\r\n", pos), head.size());
    std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon != line.npos && sdk::EqualFoldAscii(Trim(line.substr(0, colon)), "Connection") &&
        sdk::ContainsFoldAscii(line.substr(colon + 1), "close")) {
      return true;
    }
  }
  return false;
}

// Repeats after partial sends. MSG_NOSIGNAL turns a write to a closed connection into an error
// return instead of a SIGPIPE that would end the process. Empty input succeeds without a send.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string StatusLine(int code, std::string_view reason) {
  return "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason) + "\r\n";
}

}  // namespace

std::vector<std::string> CapturedRequest::HeaderNames() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) names.push_back(name);
  return names;
}

std::vector<std::string> CapturedRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, value] : headers) {
    if (sdk::EqualFoldAscii(n, name)) values.push_back(value);
  }
  return values;
}

std::optional<std::string> CapturedRequest::Header(std::string_view name) const {
  for (const auto& [n, value] : headers) {
    if (sdk::EqualFoldAscii(n, name)) return value;
  }
  return std::nullopt;
}

std::string Answer(int code, std::string_view reason, const HeaderList& headers, std::string_view body) {
  std::string out = StatusLine(code, reason);
  bool has_length = false;
  for (const auto& [name, value] : headers) {
    out += name + ": " + value + "\r\n";
    has_length = has_length || sdk::EqualFoldAscii(name, "Content-Length");
  }
  // A Content-Length among the given headers stands even when it differs from the body's size,
  // which lets a test script a wrong length.
  if (!has_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  out += body;
  return out;
}

std::string ChunkedAnswer(int code, std::string_view reason, const HeaderList& headers,
                          const std::vector<std::string>& chunks) {
  std::string out = StatusLine(code, reason);
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "Transfer-Encoding: chunked\r\n\r\n";
  for (const auto& chunk : chunks) {
    if (chunk.empty()) continue;
    char size[32];
    // The size is in hex: a chunk of 26 bytes gets "1a".
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    out += size + chunk + "\r\n";
  }
  out += "0\r\n\r\n";
  return out;
}

RawServer::~RawServer() { Stop(); }

bool RawServer::Start() {
  if (listen_fd_ >= 0) return true;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int pipe_fds[2];
  // The pipe is made last, so on any failure here the socket is the only thing to close.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || pipe2(pipe_fds, O_CLOEXEC) != 0) {
    close(fd);
    return false;
  }
  listen_fd_ = fd;
  wake_read_ = pipe_fds[0];
  wake_write_ = pipe_fds[1];
  port_ = ntohs(addr.sin_port);
  {
    std::lock_guard lock(mu_);
    // Lets a stopped server start again; recorded requests, queued replies and the connection
    // count carry over.
    stopping_ = false;
  }
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void RawServer::Stop() {
  if (listen_fd_ < 0) return;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  // Makes the pipe readable, which wakes AcceptLoop out of a poll that has no timeout.
  while (write(wake_write_, "x", 1) < 0 && errno == EINTR) {
  }
  // Must come before the workers are collected: once the acceptor has ended, no connection or
  // worker can be added.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    // Wakes workers blocked in recv and makes their sends fail. The descriptors are left for
    // Forget to close.
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  // Joined without holding mu_, since a worker needs it in Record and Forget before it can end.
  for (auto& worker : workers) worker.join();
  close(listen_fd_);
  close(wake_read_);
  close(wake_write_);
  listen_fd_ = wake_read_ = wake_write_ = -1;
  changed_.notify_all();
}

std::string RawServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RawServer::Enqueue(std::string raw_answer) {
  std::lock_guard lock(mu_);
  replies_.push_back(Reply{Reply::Kind::kAnswer, std::move(raw_answer), {}});
}

void RawServer::EnqueueThenClose(std::string raw_bytes) {
  std::lock_guard lock(mu_);
  replies_.push_back(Reply{Reply::Kind::kThenClose, std::move(raw_bytes), {}});
}

void RawServer::EnqueueNoAnswer() {
  std::lock_guard lock(mu_);
  replies_.push_back(Reply{Reply::Kind::kNoAnswer, {}, {}});
}

void RawServer::EnqueueEndless(std::string head, std::string piece) {
  std::lock_guard lock(mu_);
  // With an empty piece, Serve sends the head and then closes.
  replies_.push_back(Reply{Reply::Kind::kEndless, std::move(head), std::move(piece)});
}

std::vector<CapturedRequest> RawServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

size_t RawServer::RequestCount() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

bool RawServer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  // The count is checked before waiting, so requests that came earlier are not missed.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

int RawServer::Connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

void RawServer::AcceptLoop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listening socket, so a stop goes ahead of connections still pending.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    // Stop sets the flag before it writes to the pipe, so a connection can still be accepted in
    // between; it is closed unserved.
    if (stopping_) {
      close(fd);
      return;
    }
    open_fds_.push_back(fd);
    int connection = connections_++;
    // A finished thread stays in workers_ until Stop joins it.
    workers_.emplace_back([this, fd, connection] { Serve(fd, connection); });
  }
}

void RawServer::Serve(int fd, int connection) {
  std::string buffer;
  char chunk[64 * 1024];
  bool first = true;  // no request came on this connection yet
  while (true) {
    CapturedRequest request;
    size_t consumed = 0;
    // Parses before reading, so a second request that arrived along with the first is served from
    // the buffer without waiting in recv.
    Parsed parsed = ParseRequest(buffer, request, consumed);
    if (parsed == Parsed::kMalformed) break;
    if (parsed == Parsed::kIncomplete) {
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
      continue;
    }
    buffer.erase(0, consumed);
    request.connection = connection;
    // Recorded before the answer is sent, so a client holding its answer finds its request already
    // counted.
    std::optional<Reply> taken = Record(std::move(request), first);
    first = false;
    if (!taken) break;
    Reply& reply = *taken;
    // Keeps reading: a later request on this connection takes the next reply.
    if (reply.kind == Reply::Kind::kNoAnswer) continue;
    if (!SendAll(fd, reply.bytes)) break;
    if (reply.kind == Reply::Kind::kEndless) {
      // Ends when a send fails: the client went away or the server stopped
      // (which shuts the connection down).
      while (!reply.repeated.empty() && SendAll(fd, reply.repeated)) {
      }
      break;
    }
    if (reply.kind == Reply::Kind::kThenClose || AsksToClose(reply.bytes)) break;
  }
  // Our side ends with a FIN after the data sent, so a partial answer
  // arrives before the close.
  shutdown(fd, SHUT_WR);
  Forget(fd);
}

void RawServer::DropRequestsOnKeptConnections() {
  std::lock_guard lock(mu_);
  drop_on_kept_ = true;
}

std::optional<RawServer::Reply> RawServer::Record(CapturedRequest request, bool first_on_connection) {
  std::lock_guard lock(mu_);
  // Only a connection's first request escapes the drop, and the flag is read under the lock at the
  // time the request completes.
  request.dropped = drop_on_kept_ && !first_on_connection;
  const bool dropped = request.dropped;
  requests_.push_back(std::move(request));
  changed_.notify_all();
  // Returns before the queue is touched, so the scripted reply is left for the next request.
  if (dropped) return std::nullopt;
  if (replies_.empty()) return Reply{Reply::Kind::kAnswer, std::string(kDefaultAnswer), {}};
  Reply reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

// Removing and closing under one lock keeps Stop from shutting down a descriptor number that was
// already closed and given to something else.
void RawServer::Forget(int fd) {
  std::lock_guard lock(mu_);
  std::erase(open_fds_, fd);
  close(fd);
}

}  // namespace kvtest
