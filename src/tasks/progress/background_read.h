// One read at a time on a thread of its own: the live display asks for a
// read once a second and takes the answer when it is there, so a slow
// server never stops the drawing. A read still running when the next one is
// due is not doubled: the next one waits for its turn (no catch-up).
//
// Each read is sent with a call context of the object's own, which Stop
// cancels before it joins the thread: a read in progress ends at once, so
// stopping never waits on a slow server. The destructor stops too, so that
// no way out of the display (an exception included) leaves a read running
// or waits for one.
//
// The read runs inline, at the time it is asked for, when no thread is
// given or the system refuses one (a limit on processes or memory): the
// display then goes on without a thread of its own rather than fail, since
// by then the run it follows has started. Tests run it inline so that the
// whole display runs on the test's thread in a fixed order.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "sdk/core/context.h"
#include "src/utils/thread_start.h"

namespace kv::tasks {

template <class T>
class BackgroundRead {
 public:
  // Reads on a thread `start` starts; inline when `start` is empty or the
  // thread is refused (Refusal then says why).
  BackgroundRead(std::function<T(const sdk::Context&)> read, const sdk::Context& parent, const ThreadStarter& start)
      : read_(std::move(read)) {
    std::tie(ctx_, cancel_) = parent.WithCancel();
    if (!start) return;
    try {
      worker_ = start([this] { Work(); });
      threaded_ = worker_.joinable();
    } catch (const std::system_error& error) {
      refusal_ = ThreadRefused(error.what());
    } catch (const std::bad_alloc&) {
      refusal_ = ThreadRefused("out of memory");
    }
  }
  ~BackgroundRead() { Stop(); }
  BackgroundRead(const BackgroundRead&) = delete;
  BackgroundRead& operator=(const BackgroundRead&) = delete;

  // Why the reads run inline though a thread was asked for; empty when
  // they run on their thread, or inline as asked.
  const std::string& Refusal() const { return refusal_; }

  // Starts a read unless one is running or its answer was not taken yet;
  // whether this call started one. Inline, the read runs now.
  bool Ask() {
    if (!threaded_) {
      if (answer_ || stopping_) return false;
      answer_ = read_(ctx_);
      return true;
    }
    std::lock_guard lock(mutex_);
    if (asked_ || answer_ || failure_ || stopping_) return false;
    asked_ = true;
    changed_.notify_all();
    return true;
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

  // Cancels the read in progress, waits for it to end (at once: the
  // transport ends a cancelled call within its poll) and ends the thread.
  // Nothing runs after it returns; called again, it does nothing.
  void Stop() noexcept {
    cancel_();
    if (!worker_.joinable()) {
      stopping_ = true;
      return;
    }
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
        answer = read_(ctx_);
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

  std::function<T(const sdk::Context&)> read_;
  bool threaded_ = false;
  std::string refusal_;
  sdk::Context ctx_;
  std::function<void()> cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool stopping_ = false;
  std::optional<T> answer_;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace kv::tasks
