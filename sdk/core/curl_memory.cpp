#include "sdk/core/curl_memory.h"

#include <curl/curl.h>
#include <nghttp2/nghttp2.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <cstring>

namespace sdk::internal {
namespace {

using Library = FailingCurlAllocations::Library;

// What the memory functions keep for the thread that calls them. Constant
// initialised and trivially destroyed: a thread's first allocation sets
// nothing up, and the functions stay usable while the thread ends.
struct ThreadCounts {
  std::size_t failed = 0;
  // FailingCurlAllocations's plan, while one lives on the thread.
  bool planned = false;
  Library library = Library::kAll;
  bool from_then_on = false;
  bool made_to_fail = false;
  std::size_t asked = 0;
  std::size_t fail_at = 0;
};

thread_local ThreadCounts counts;

// Whether the plan of a FailingCurlAllocations fails this allocation of
// `library`'s.
bool FailedOnPurpose(Library library) noexcept {
  ThreadCounts& c = counts;
  if (!c.planned || (c.library != Library::kAll && c.library != library)) return false;
  ++c.asked;
  const bool fails = c.fail_at != 0 && (c.asked == c.fail_at || (c.from_then_on && c.asked > c.fail_at));
  c.made_to_fail = c.made_to_fail || fails;
  return fails;
}

// `block` as the C library gave it; a null block for memory asked for is
// counted. (A null block for nothing asked for is no failure.)
template <class T>
T* Counted(T* block, bool asked_for_memory) noexcept {
  if (block == nullptr && asked_for_memory) ++counts.failed;
  return block;
}

void* Allocate(Library library, std::size_t size) noexcept {
  if (FailedOnPurpose(library)) return Counted<void>(nullptr, true);
  return Counted(std::malloc(size), size != 0);
}

void* Reallocate(Library library, void* block, std::size_t size) noexcept {
  if (FailedOnPurpose(library)) return Counted<void>(nullptr, true);  // the block stays, as after a real failure
  return Counted(std::realloc(block, size), size != 0);
}

void* AllocateZeroed(Library library, std::size_t count, std::size_t size) noexcept {
  if (FailedOnPurpose(library)) return Counted<void>(nullptr, true);
  return Counted(std::calloc(count, size), count != 0 && size != 0);
}

// libcurl's.
void* CurlMalloc(std::size_t size) noexcept { return Allocate(Library::kCurl, size); }
void CurlFree(void* block) noexcept { std::free(block); }
void* CurlRealloc(void* block, std::size_t size) noexcept { return Reallocate(Library::kCurl, block, size); }
void* CurlCalloc(std::size_t count, std::size_t size) noexcept { return AllocateZeroed(Library::kCurl, count, size); }
char* CurlStrdup(const char* text) noexcept {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Allocate(Library::kCurl, size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

// The TLS library's, with its own functions' meaning: nothing for 0 bytes,
// and a reallocation to 0 bytes frees the block.
void* TlsMalloc(std::size_t size, const char*, int) noexcept {
  return size == 0 ? nullptr : Allocate(Library::kTls, size);
}
void TlsFree(void* block, const char*, int) noexcept { std::free(block); }
void* TlsRealloc(void* block, std::size_t size, const char* file, int line) noexcept {
  if (block == nullptr) return TlsMalloc(size, file, line);
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return Reallocate(Library::kTls, block, size);
}

// The HTTP/2 library's sessions'.
void* Http2Malloc(std::size_t size, void*) noexcept { return Allocate(Library::kHttp2, size); }
void Http2Free(void* block, void*) noexcept { std::free(block); }
void* Http2Calloc(std::size_t count, std::size_t size, void*) noexcept {
  return AllocateZeroed(Library::kHttp2, count, size);
}
void* Http2Realloc(void* block, std::size_t size, void*) noexcept {
  return Reallocate(Library::kHttp2, block, size);
}

// The session copies what it is given; the library takes it without const.
nghttp2_mem* Http2Memory() noexcept {
  static nghttp2_mem memory{nullptr, &Http2Malloc, &Http2Free, &Http2Calloc, &Http2Realloc};
  return &memory;
}

LibraryStart Start() noexcept {
  // Refused when something in the process allocated through the TLS library
  // already; its failures are not counted then (see the header).
  CRYPTO_set_mem_functions(&TlsMalloc, &TlsRealloc, &TlsFree);
  const CurlAllocationWatch watch;
  // The TLS library's start first, on its own: libcurl's start makes it too,
  // but does not look at its result.
  const bool tls = OPENSSL_init_ssl(0, nullptr) == 1;
  const CURLcode curl = curl_global_init_mem(CURL_GLOBAL_DEFAULT, &CurlMalloc, &CurlFree, &CurlRealloc, &CurlStrdup,
                                             &CurlCalloc);
  if (watch.Failed() || curl == CURLE_OUT_OF_MEMORY) return LibraryStart::kOutOfMemory;
  return tls && curl == CURLE_OK ? LibraryStart::kStarted : LibraryStart::kFailed;
}

}  // namespace

LibraryStart StartTransportLibraries() noexcept {
  // Once per process, before any other call into the libraries (see the
  // header): a thread-safe static's initialisation.
  static const LibraryStart started = Start();
  return started;
}

std::size_t FailedCurlAllocations() noexcept { return counts.failed; }

FailingCurlAllocations::FailingCurlAllocations(std::size_t nth, Mode mode, Library library, Start start) noexcept {
  if (start == Start::kFirst) StartTransportLibraries();
  counts.planned = true;
  counts.library = library;
  counts.from_then_on = mode == Mode::kFromThenOn;
  counts.made_to_fail = false;
  counts.asked = 0;
  counts.fail_at = nth;
}

FailingCurlAllocations::~FailingCurlAllocations() {
  counts.planned = false;
  counts.fail_at = 0;
}

std::size_t FailingCurlAllocations::Asked() const noexcept { return counts.asked; }

bool FailingCurlAllocations::Failed() const noexcept { return counts.made_to_fail; }

}  // namespace sdk::internal

// libcurl makes its HTTP/2 sessions with these two, which take no memory
// functions: defined here, they take the place of the library's own for the
// whole process, and make the session with the counting functions through
// the library's function that takes them. Otherwise the same.
extern "C" {

int nghttp2_session_client_new(nghttp2_session** session_ptr, const nghttp2_session_callbacks* callbacks,
                               void* user_data) {
  return nghttp2_session_client_new3(session_ptr, callbacks, user_data, nullptr, sdk::internal::Http2Memory());
}

int nghttp2_session_client_new2(nghttp2_session** session_ptr, const nghttp2_session_callbacks* callbacks,
                                void* user_data, const nghttp2_option* option) {
  return nghttp2_session_client_new3(session_ptr, callbacks, user_data, option, sdk::internal::Http2Memory());
}

}  // extern "C"
