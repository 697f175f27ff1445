// Idle libcurl channels of the transport, and the connections they keep,
// waiting for the next request.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sdk::internal {

// An easy handle with the multi handle that drives it; the multi handle's
// connection cache holds the connection kept for the next request.
struct Channel {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::string destination;  // origin and proxy of the last request
  std::chrono::steady_clock::time_point idle_since;

  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();
};

// Idle channels, bounded in number and in idle time. A request takes the
// most recent channel that went to the same destination, or a new one.
class ChannelPool {
 public:
  ChannelPool(int max_idle, std::chrono::milliseconds idle_limit);

  // A channel for destination; null when libcurl cannot make one.
  std::unique_ptr<Channel> Take(const std::string& destination);
  // Keeps channel for later, dropping the oldest when the pool is full.
  void Give(std::unique_ptr<Channel> channel);

 private:
  static std::unique_ptr<Channel> NewChannel();
  void TakeExpired(std::vector<std::unique_ptr<Channel>>& out);

  const size_t max_idle_;
  const std::chrono::milliseconds idle_limit_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Channel>> idle_;
};

}  // namespace sdk::internal
