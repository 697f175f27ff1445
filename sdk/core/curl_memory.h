// The set-up of the libraries under the sdk's transport (libcurl, the TLS
// library and the HTTP/2 library), and a watch on their allocations.
// libcurl reports some of its own limits with the code of a failed
// allocation (a header line past its 100 KiB, CURLE_OUT_OF_MEMORY, "Out of
// memory"), and the libraries under it report memory that ran out in words
// of their own (a certificate file that cannot be set, a handshake error):
// what tells memory that ran out from the rest is whether one of their
// allocations really failed. Each library allocates through memory
// functions the sdk gives it, and those count, per thread, the allocations
// that failed:
// - libcurl's, given to curl_global_init_mem;
// - the TLS library's (OpenSSL), given to CRYPTO_set_mem_functions;
// - the HTTP/2 library's (nghttp2) sessions: libcurl makes them without
//   memory functions, so the sdk defines the two functions libcurl makes
//   them with (nghttp2_session_client_new and _new2), which make the
//   session through the library's own _new3 with the sdk's functions. The
//   library's callbacks and options libcurl makes before the session use
//   its default allocator; libcurl tells their failure as
//   CURLE_OUT_OF_MEMORY with words of its own ("Couldn't initialize
//   nghttp2"), never as the bare code of its header limit.
//
// Memory functions are process-wide state of each library, set once before
// any other use of it: libcurl's set nothing once libcurl was set up, the
// TLS library's nothing once it allocated anything. So they are the sdk's
// for the whole process, also for other users of those libraries in it:
// they only pass each call on to the C library's function and count a
// failure on the calling thread, which changes nothing for those users. A
// program that uses the TLS library itself starts it through the sdk first
// (StartTlsLibrary, tls_library.h). One that set a library up before the
// sdk did keeps its own functions; then that library's failures are not
// counted, and the sdk tells their ambiguous words as it would without the
// watch.
//
// A transfer's allocations are made on the thread that drives it (the
// transport drives each transfer on its caller's thread), all but those of
// the threaded resolver's own thread, which libcurl reports as a host it
// could not resolve in any case.
#pragma once

#include <cstddef>

namespace sdk::internal {

// How the libraries' start went.
enum class LibraryStart {
  kStarted,
  // One of their allocations failed while they started: the TLS library
  // goes on from such a failure in its start without what it could not
  // make (a lock among them) and crashes on a later use, so the libraries
  // are not to be used in this process.
  kOutOfMemory,
  // libcurl's start failed for another reason; not to be used either.
  kFailed,
};

// Starts the libraries for the process, once, with the counting memory
// functions: the TLS library, then libcurl. Every part of the sdk that
// calls one of them calls this first, and uses them only when it says
// kStarted.
LibraryStart StartTransportLibraries() noexcept;

// How many of the libraries' allocations failed on this thread so far.
std::size_t FailedCurlAllocations() noexcept;

// Notes, from its making on, whether one of the libraries' allocations
// failed on this thread.
class CurlAllocationWatch {
 public:
  CurlAllocationWatch() noexcept : before_(FailedCurlAllocations()) {}
  bool Failed() const noexcept { return FailedCurlAllocations() != before_; }

 private:
  std::size_t before_;
};

// For tests: while it lives, the libraries' allocations on the thread that
// made it (those of `library`, or of all three) fail from the `nth` one
// asked for on (1 for the next), either that one only or every one from it
// on. It also counts the allocations asked for (Asked), to find how many a
// call makes. Not nested. It starts the libraries first, unless told to
// leave their start under the plan (to fail the start's allocations, in a
// process that has not started them).
class FailingCurlAllocations {
 public:
  enum class Mode { kOnce, kFromThenOn };
  enum class Library { kAll, kCurl, kTls, kHttp2 };
  enum class Start { kFirst, kUnderThePlan };
  // nth == 0: none fail, only the count runs.
  explicit FailingCurlAllocations(std::size_t nth, Mode mode = Mode::kOnce, Library library = Library::kAll,
                                  Start start = Start::kFirst) noexcept;
  ~FailingCurlAllocations();
  FailingCurlAllocations(const FailingCurlAllocations&) = delete;
  FailingCurlAllocations& operator=(const FailingCurlAllocations&) = delete;

  // The allocations asked for on this thread since it was made, the failed
  // ones too.
  std::size_t Asked() const noexcept;
  // Whether one of them was made to fail.
  bool Failed() const noexcept;
};

}  // namespace sdk::internal
