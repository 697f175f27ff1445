/*
 * Lends out pairs of libcurl handles so that a later request can reuse an open connection. Take
 * moves a channel out of the idle list, leaving the caller its sole owner, and Give stamps it and
 * appends it again. Channels expire only during these calls, as no timer runs.
 */
#include "sdk/core/curl_channel_pool.h"

#include <algorithm>
#include <iterator>

namespace sdk::internal {

using Clock = std::chrono::steady_clock;

// Either handle may be null when NewChannel failed halfway.
Channel::~Channel() {
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
}

ChannelPool::ChannelPool(int max_idle, std::chrono::milliseconds idle_limit)
    : max_idle_(max_idle > 0 ? static_cast<size_t>(max_idle) : 0), idle_limit_(idle_limit) {}

std::unique_ptr<Channel> ChannelPool::Take(const std::string& destination) {
  // Outlives the locked block, so closing expired connections does not hold up other threads.
  std::vector<std::unique_ptr<Channel>> expired;
  std::unique_ptr<Channel> found;
  {
    std::lock_guard lock(mu_);
    TakeExpired(expired);
    auto it = std::find_if(idle_.rbegin(), idle_.rend(), [&](const auto& c) { return c->destination == destination; });
    if (it != idle_.rend()) {
      found = std::move(*it);
      // A reverse iterator's base() lies one past its element: for a match at index 2,
      // next(it).base() is index 2.
      idle_.erase(std::next(it).base());
    }
  }
  if (found) return found;
  return NewChannel();
}

void ChannelPool::Give(std::unique_ptr<Channel> channel) {
  if (max_idle_ == 0) return;
  channel->idle_since = Clock::now();
  std::vector<std::unique_ptr<Channel>> dropped;
  std::lock_guard lock(mu_);
  TakeExpired(dropped);
  // Each call adds one channel, so dropping one keeps the bound.
  if (idle_.size() >= max_idle_) {
    dropped.push_back(std::move(idle_.front()));
    idle_.erase(idle_.begin());
  }
  idle_.push_back(std::move(channel));
}  // the lock is released before the dropped channels close

std::unique_ptr<Channel> ChannelPool::NewChannel() {
  auto channel = std::make_unique<Channel>();
  channel->multi = curl_multi_init();
  channel->easy = curl_easy_init();
  if (!channel->multi || !channel->easy) return nullptr;
  // One transfer at a time: one kept connection per channel, so the pool
  // bounds the idle connections of all hosts together.
  curl_multi_setopt(channel->multi, CURLMOPT_MAXCONNECTS, 1L);
  return channel;
}

void ChannelPool::TakeExpired(std::vector<std::unique_ptr<Channel>>& out) {
  // With a limit of zero or less, channels never expire.
  if (idle_limit_.count() <= 0) return;
  auto now = Clock::now();
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (now - (*it)->idle_since >= idle_limit_) {
      out.push_back(std::move(*it));
      it = idle_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace sdk::internal
