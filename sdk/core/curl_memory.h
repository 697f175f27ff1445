// libcurl's set-up for the sdk, and a watch on its allocations. libcurl
// reports some of its own limits with the code of a failed allocation (a
// header line past its 100 KiB, CURLE_OUT_OF_MEMORY, "Out of memory"), so
// its code alone cannot tell a bound from memory that ran out. What tells
// them apart is whether one of its allocations really failed: libcurl
// allocates through the functions given to curl_global_init_mem, and the
// sdk's count, per thread, the allocations that failed.
//
// Memory functions are libcurl's process-wide state, set once, before any
// other use of the library (curl_global_init_mem sets nothing once libcurl
// was set up). So they are the sdk's for the whole process, also for other
// users of libcurl in it: they only pass each call on to the C library's
// function and count a failure on the calling thread, which changes nothing
// for those users. A program that set libcurl up itself before the sdk did
// keeps its own functions; then no failure is counted, and the sdk tells
// libcurl's ambiguous code as it did without the watch (see
// CurlHttpClient's HeadRefusedByTheLibrary).
//
// A transfer's allocations are made on the thread that drives it (the
// transport drives each transfer on its caller's thread), all but those of
// the threaded resolver's own thread, which libcurl reports as a host it
// could not resolve in any case.
#pragma once

#include <cstddef>

namespace sdk::internal {

// Sets libcurl up for the process with the counting memory functions, once;
// every part of the sdk that calls libcurl calls this first.
void InitCurl() noexcept;

// How many of libcurl's allocations failed on this thread so far.
std::size_t FailedCurlAllocations() noexcept;

// Notes, from its making on, whether one of libcurl's allocations failed on
// this thread.
class CurlAllocationWatch {
 public:
  CurlAllocationWatch() noexcept : before_(FailedCurlAllocations()) {}
  bool Failed() const noexcept { return FailedCurlAllocations() != before_; }

 private:
  std::size_t before_;
};

// For tests: while it lives, libcurl's allocations on the thread that made
// it fail from the `nth` one it asks for on (1 for the next), either that
// one only or every one from it on. It also counts the allocations asked for
// (Asked), to find how many a call makes. Not nested.
class FailingCurlAllocations {
 public:
  enum class Mode { kOnce, kFromThenOn };
  // nth == 0: none fail, only the count runs.
  explicit FailingCurlAllocations(std::size_t nth, Mode mode = Mode::kOnce) noexcept;
  ~FailingCurlAllocations();
  FailingCurlAllocations(const FailingCurlAllocations&) = delete;
  FailingCurlAllocations& operator=(const FailingCurlAllocations&) = delete;

  // libcurl's allocations asked for on this thread since it was made, the
  // failed ones too.
  std::size_t Asked() const noexcept;
  // Whether one of them was made to fail.
  bool Failed() const noexcept;
};

}  // namespace sdk::internal
