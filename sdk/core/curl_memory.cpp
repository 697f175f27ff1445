#include "sdk/core/curl_memory.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

namespace sdk::internal {
namespace {

// What the memory functions keep for the thread that calls them. Constant
// initialised and trivially destroyed: a thread's first allocation sets
// nothing up, and the functions stay usable while the thread ends.
struct ThreadCounts {
  std::size_t failed = 0;
  // FailingCurlAllocations's plan, while one lives on the thread.
  bool planned = false;
  bool from_then_on = false;
  bool made_to_fail = false;
  std::size_t asked = 0;
  std::size_t fail_at = 0;
};

thread_local ThreadCounts counts;

// Whether the plan of a FailingCurlAllocations fails this allocation.
bool FailedOnPurpose() noexcept {
  ThreadCounts& c = counts;
  if (!c.planned) return false;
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

void* Malloc(std::size_t size) noexcept {
  if (FailedOnPurpose()) return Counted<void>(nullptr, true);
  return Counted(std::malloc(size), size != 0);
}

void Free(void* block) noexcept { std::free(block); }

void* Realloc(void* block, std::size_t size) noexcept {
  if (FailedOnPurpose()) return Counted<void>(nullptr, true);  // the block stays, as after a real failure
  return Counted(std::realloc(block, size), size != 0);
}

char* Strdup(const char* text) noexcept {
  if (FailedOnPurpose()) return Counted<char>(nullptr, true);
  return Counted(strdup(text), true);
}

void* Calloc(std::size_t count, std::size_t size) noexcept {
  if (FailedOnPurpose()) return Counted<void>(nullptr, true);
  return Counted(std::calloc(count, size), count != 0 && size != 0);
}

}  // namespace

void InitCurl() noexcept {
  // Once per process, before any other call into libcurl (see the header):
  // a thread-safe static's initialisation.
  [[maybe_unused]] static const CURLcode set_up =
      curl_global_init_mem(CURL_GLOBAL_DEFAULT, &Malloc, &Free, &Realloc, &Strdup, &Calloc);
}

std::size_t FailedCurlAllocations() noexcept { return counts.failed; }

FailingCurlAllocations::FailingCurlAllocations(std::size_t nth, Mode mode) noexcept {
  InitCurl();
  counts.planned = true;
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
