#include "tests/fake/sim_accepted_sockets.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>  // the kernel's tcp_info, with the count of bytes received
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvtest {
namespace {

// Without /proc, the numbers looked at are those below the limit on open
// files, up to this many.
constexpr rlim_t kMostDescriptors = 1 << 16;

struct Endpoint {
  std::string address;
  int port = 0;
};

// A socket address as a numeric address and a port; none for a family
// other than IPv4 and IPv6.
std::optional<Endpoint> EndpointOf(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) return std::nullopt;
    return Endpoint{text, ntohs(in->sin_port)};
  }
  if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text) == nullptr) return std::nullopt;
    return Endpoint{text, ntohs(in6->sin6_port)};
  }
  return std::nullopt;
}

// A numeric address written as EndpointOf writes it ("::1" for
// "0:0:0:0:0:0:0:1"); anything else as it is.
std::string Canonical(const std::string& address) {
  char text[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, text, sizeof text)) return text;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, text, sizeof text)) return text;
  return address;
}

// Calls found with each file descriptor the process may have open until it
// returns true: those /proc lists or, without /proc, every number below the
// limit on open files.
template <typename Found>
void ForEachOpenFd(Found&& found) {
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    std::vector<int> fds;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      int fd = -1;
      const char* end = entry->d_name + std::strlen(entry->d_name);
      if (std::from_chars(entry->d_name, end, fd).ptr == end && fd != own) fds.push_back(fd);
    }
    ::closedir(dir);
    for (int fd : fds) {
      if (found(fd)) return;
    }
    return;
  }
  rlimit limit{};
  rlim_t top = kMostDescriptors;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    top = std::min(limit.rlim_cur, kMostDescriptors);
  }
  for (int fd = 0; static_cast<rlim_t>(fd) < top; ++fd) {
    if (found(fd)) return;
  }
}

// How many bytes came on a connected TCP socket so far, read or not; none
// when the kernel does not tell.
std::optional<std::uint64_t> BytesReceived(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
    return std::nullopt;
  }
  return info.tcpi_bytes_received;
}

// How many of them wait to be read.
std::uint64_t BytesUnread(int fd) {
  int unread = 0;
  if (::ioctl(fd, SIOCINQ, &unread) != 0 || unread < 0) return 0;
  return static_cast<std::uint64_t>(unread);
}

}  // namespace

AcceptedSockets::AcceptedSockets(const std::string& host, int port)
    : local_address_(Canonical(host)), local_port_(port) {}

AcceptedSockets::~AcceptedSockets() {
  for (const Tracked& tracked : tracked_) ::close(tracked.fd);
}

std::optional<AcceptedSockets::Tracked> AcceptedSockets::Inspect(int fd) const {
  // The descriptors looked at belong to other threads too, which may close
  // one and open another under its number meanwhile: a race by design (the
  // copy TrackNewest keeps must have the inode looked at). The looks go to
  // the kernel directly, since the C library's entry points are where the
  // thread checker would count each as an access to another thread's
  // descriptor.
  struct stat status {};
  if (::syscall(SYS_fstat, fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
  int listening = 0;
  socklen_t length = sizeof listening;
  if (::syscall(SYS_getsockopt, fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening != 0) {
    return std::nullopt;
  }
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t local_length = sizeof local;
  socklen_t peer_length = sizeof peer;
  if (::syscall(SYS_getsockname, fd, &local, &local_length) != 0 ||
      ::syscall(SYS_getpeername, fd, &peer, &peer_length) != 0) {
    return std::nullopt;
  }
  auto own = EndpointOf(local);
  auto other = EndpointOf(peer);
  if (!own || !other || own->address != local_address_ || own->port != local_port_) return std::nullopt;
  return Tracked{.id = 0, .fd = fd, .inode = status.st_ino, .peer_address = other->address, .peer_port = other->port};
}

bool AcceptedSockets::IsTracked(ino_t inode) const {
  return std::any_of(tracked_.begin(), tracked_.end(), [&](const Tracked& tracked) { return tracked.inode == inode; });
}

std::optional<std::uint64_t> AcceptedSockets::TrackNewest(int number) {
  std::lock_guard lock(mu_);
  std::optional<Tracked> found;
  ForEachOpenFd([&](int fd) {
    auto candidate = Inspect(fd);
    if (!candidate || IsTracked(candidate->inode)) return false;
    // The socket just accepted, by this thread: the copy goes through the C
    // library, so that the thread checker knows of it.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    // The number may have been closed and given to another file between
    // the look and the copy: the copy must be of the socket looked at.
    struct stat status {};
    if (::fstat(copy, &status) != 0 || status.st_ino != candidate->inode) {
      ::close(copy);
      return false;
    }
    candidate->fd = copy;
    found = std::move(candidate);
    return true;
  });
  if (!found) return std::nullopt;
  found->id = next_id_++;
  found->number = number;
  // Nothing of it is read yet: whatever came already is a request begun.
  found->waiting_since = std::chrono::steady_clock::now();
  found->taken_in = 0;
  if (ending_) ::shutdown(found->fd, SHUT_RD);
  tracked_.push_back(*found);
  return found->id;
}

void AcceptedSockets::Forget(std::uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = std::find_if(tracked_.begin(), tracked_.end(), [&](const Tracked& tracked) { return tracked.id == id; });
  if (it == tracked_.end()) return;
  ::close(it->fd);
  tracked_.erase(it);
}

AcceptedSockets::Tracked* AcceptedSockets::OfPeer(const std::string& address, int port) {
  const std::string peer = Canonical(address);
  for (Tracked& tracked : tracked_) {
    if (tracked.peer_address == peer && tracked.peer_port == port) return &tracked;
  }
  return nullptr;
}

std::optional<int> AcceptedSockets::NumberOf(const std::string& address, int port) {
  std::lock_guard lock(mu_);
  const Tracked* tracked = OfPeer(address, port);
  if (tracked == nullptr) return std::nullopt;
  return tracked->number;
}

bool AcceptedSockets::ShutPeer(const std::string& address, int port) {
  std::lock_guard lock(mu_);
  Tracked* tracked = OfPeer(address, port);
  if (tracked == nullptr) return false;
  ::shutdown(tracked->fd, SHUT_RDWR);
  return true;
}

void AcceptedSockets::SetBusy(const std::string& address, int port, bool busy) {
  std::lock_guard lock(mu_);
  Tracked* tracked = OfPeer(address, port);
  if (tracked == nullptr) return;
  tracked->busy = busy;
  if (busy) return;
  // The answer is written and the library reads nothing until it waits for
  // the next request: what came and is still unread came after the answer.
  // (The count is read first: a byte that comes between the two looks is
  // then counted as come after, and the connection is not ended for it.)
  tracked->waiting_since = std::chrono::steady_clock::now();
  const std::uint64_t received = BytesReceived(tracked->fd).value_or(0);
  const std::uint64_t unread = BytesUnread(tracked->fd);
  tracked->taken_in = received >= unread ? received - unread : 0;
  if (ending_) ::shutdown(tracked->fd, SHUT_RD);
}

std::chrono::steady_clock::time_point AcceptedSockets::EndWaitingFor(std::chrono::milliseconds idle) {
  std::lock_guard lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  auto next = now + idle;
  for (Tracked& tracked : tracked_) {
    if (tracked.busy || tracked.ended) continue;
    const std::optional<std::uint64_t> received = BytesReceived(tracked.fd);
    if (!received) continue;
    if (*received != tracked.taken_in) {
      tracked.taken_in = *received;
      tracked.waiting_since = now;
    } else if (now - tracked.waiting_since >= idle) {
      ::shutdown(tracked.fd, SHUT_RD);
      tracked.ended = true;
      continue;
    }
    next = std::min(next, tracked.waiting_since + idle);
  }
  return next;
}

void AcceptedSockets::EndIdle() {
  std::lock_guard lock(mu_);
  ending_ = true;
  for (const Tracked& tracked : tracked_) {
    if (!tracked.busy) ::shutdown(tracked.fd, SHUT_RD);
  }
}

}  // namespace kvtest
