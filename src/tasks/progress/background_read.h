// One read at a time on a thread of its own: the live display asks for a
// read once a second and takes the answer when it is there, so a slow
// server never stops the drawing. A read still running when the next one is
// due is not doubled: the next one waits for its turn (no catch-up).
//
// For tests the read can run inline, at the time it is asked for, so that
// the whole display runs on the test's thread in a fixed order.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace kv::tasks {

template <class T>
class BackgroundRead {
 public:
  BackgroundRead(std::function<T()> read, bool threaded) : read_(std::move(read)), threaded_(threaded) {
    if (threaded_) worker_ = std::thread([this] { Work(); });
  }
  ~BackgroundRead() { Stop(); }
  BackgroundRead(const BackgroundRead&) = delete;
  BackgroundRead& operator=(const BackgroundRead&) = delete;

  // Starts a read unless one is running or its answer was not taken yet.
  void Ask() {
    if (!threaded_) {
      if (!answer_) answer_ = read_();
      return;
    }
    std::lock_guard lock(mutex_);
    if (asked_ || answer_ || failure_ || stopping_) return;
    asked_ = true;
    changed_.notify_all();
  }

  // The answer of the last read, once it is there. A read that threw (memory
  // that could not be had) throws here, on the caller's thread, where the
  // run can end as a failure; on its own thread it would end the process.
  std::optional<T> Take() {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    std::optional<T> answer = std::move(answer_);
    answer_.reset();
    return answer;
  }

  // Waits for the read in progress (the caller cancels it first) and ends
  // the thread. Nothing runs after it returns.
  void Stop() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    worker_.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return asked_ || stopping_; });
      if (stopping_) return;
      lock.unlock();
      std::optional<T> answer;
      std::exception_ptr failure;
      try {
        answer = read_();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      asked_ = false;
      if (!stopping_) {
        answer_ = std::move(answer);
        failure_ = failure;
      }
    }
  }

  std::function<T()> read_;
  bool threaded_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool stopping_ = false;
  std::optional<T> answer_;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace kv::tasks
