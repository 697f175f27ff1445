#include "tests/fake/sim_http2_host.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sdk/core/ascii.h"
#include "tests/fake/http2_session.h"

namespace kvtest {
namespace {

// A socket listening on host:port (0: any free port), or -1.
int ListenOn(const std::string& host, int port) {
  sockaddr_storage addr{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v6;
  } else {
    return -1;
  }
  const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// How long a connection the server ended after a GOAWAY reads what the
// client still sends, waiting for it to close its end too.
constexpr auto kLinger = std::chrono::seconds(1);

// After the server's close_notify: no more bytes go out (the client reads
// the end of the stream), and what the client sent meanwhile is read, until
// it closes too or kLinger passes. Closing a socket with bytes unread would
// reset the connection instead, and a reset may overtake the last frames
// on their way to the client.
void Linger(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto until = std::chrono::steady_clock::now() + kLinger;
  char discarded[4096];
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    pollfd readable{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) return;
    if (::recv(fd, discarded, sizeof discarded, 0) <= 0) return;
  }
}

int BoundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
}

// The request as the HTTP/1.1 host hands it over: :authority as the Host
// field (which HTTP/2 carries in its stead), the fields sorted by name
// without regard to case, those of one name in the order received.
SimRequest FromHttp2(const Http2Request& in) {
  SimRequest out;
  out.arrival = std::chrono::steady_clock::now();
  out.method = in.method;
  out.target = in.target;
  const size_t question = in.target.find('?');
  out.path = in.target.substr(0, question);
  if (question != std::string::npos) out.query = in.target.substr(question + 1);
  auto fields = in.headers;
  const bool has_host =
      std::any_of(fields.begin(), fields.end(), [](const auto& field) { return field.first == "host"; });
  if (!in.authority.empty() && !has_host) fields.emplace_back("host", in.authority);
  for (auto& field : fields) {
    auto place = std::upper_bound(out.headers.begin(), out.headers.end(), field, [](const auto& a, const auto& b) {
      return sdk::AsciiLower(a.first) < sdk::AsciiLower(b.first);
    });
    out.headers.insert(place, std::move(field));
  }
  out.body = in.body;
  return out;
}

Http2Answer ToHttp2(SimResponse in) {
  Http2Answer out;
  out.status = in.status;
  out.headers = std::move(in.headers);
  if (!in.content_type.empty()) out.headers.emplace_back("content-type", in.content_type);
  out.body = std::move(in.body);
  out.drop_connection = in.lost;
  out.refuse_stream = in.refused;
  return out;
}

}  // namespace

sdk::Expected<std::unique_ptr<SimHost>> SimHttp2Host::Listen(const SimServerOptions& options,
                                                             ConnectionNumbers& numbers, Callback callback) {
  if (!options.tls) return sdk::Unexpected("HTTP/2 is served over TLS only: give a certificate and key with it");
  if (!IsLoopbackAddress(options.host)) {
    return sdk::Unexpected("refusing to listen on " + options.host + ": not a numeric loopback address");
  }
  const Http2Limits limits{.idle_close = options.idle_close, .streams_per_connection = options.requests_per_connection};
  std::unique_ptr<SimHttp2Host> host(new SimHttp2Host(numbers, std::move(callback), limits, options.end_streams_apart));
  host->ctx_ = SSL_CTX_new(TLS_server_method());
  if (host->ctx_ == nullptr || SSL_CTX_use_certificate_chain_file(host->ctx_, options.tls->cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(host->ctx_, options.tls->key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(host->ctx_) != 1) {
    return sdk::Unexpected("cannot load the TLS certificate or key");
  }
  // HTTP/2 needs TLS 1.2 at least.
  SSL_CTX_set_min_proto_version(host->ctx_, TLS1_2_VERSION);
  SelectOnlyHttp2(host->ctx_);

  host->listen_fd_ = ListenOn(options.host, options.port);
  if (host->listen_fd_ < 0) return sdk::Unexpected("cannot bind " + options.host + ":" + std::to_string(options.port));
  host->port_ = BoundPort(host->listen_fd_);
  if (::pipe2(host->wake_, O_CLOEXEC) != 0) return sdk::Unexpected("cannot make the simulated server's wake pipe");
  SimHttp2Host* self = host.get();
  try {
    host->acceptor_ = std::thread([self] { self->Accept(); });
  } catch (const std::exception& e) {
    return sdk::Unexpected(std::string("cannot start the simulated server: ") + e.what());
  }
  return std::unique_ptr<SimHost>(std::move(host));
}

SimHttp2Host::~SimHttp2Host() {
  Stop();
  for (int fd : {listen_fd_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

void SimHttp2Host::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RD);
  }
  if (wake_[1] >= 0) {
    [[maybe_unused]] const ssize_t woken = ::write(wake_[1], "x", 1);
  }
  if (acceptor_.joinable()) acceptor_.join();
  connections_.JoinAll();
}

void SimHttp2Host::Accept() {
  while (true) {
    pollfd ready[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each frame goes out as it is written, as real servers have it: an
    // answer's HEADERS and DATA are written apart.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
      std::lock_guard lock(mu_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      open_.insert(fd);
    }
    const int number = numbers_.Next();
    connections_.Start([this, fd, number] { Serve(fd, number); });
  }
}

void SimHttp2Host::Serve(int fd, int number) {
  SSL* ssl = SSL_new(ctx_);
  Http2Ending ending = Http2Ending::kDropped;
  if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1 && NegotiatedHttp2(ssl)) {
    auto answer_one = [this, number](const Http2Request& request) {
      SimResponse answer;
      try {
        SimRequest taken = FromHttp2(request);
        taken.connection = number;
        answer = callback_(taken);
      } catch (const std::exception& e) {
        answer = GenericErrorResponse(500, std::string("simulated server failed: ") + e.what());
      }
      Http2Answer out = ToHttp2(std::move(answer));
      out.end_stream_apart = end_streams_apart_;
      return out;
    };
    ending = ServeHttp2(ssl, answer_one, limits_);
  }
  // A dropped connection ends without the TLS close_notify, as when the
  // server's end of it is lost.
  if (ending != Http2Ending::kDropped) SSL_shutdown(ssl);
  if (ending == Http2Ending::kGoneAway) Linger(fd);
  SSL_free(ssl);
  std::lock_guard lock(mu_);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  open_.erase(fd);
}

}  // namespace kvtest
