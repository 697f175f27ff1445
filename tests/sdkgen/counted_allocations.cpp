/*
 * Replaces the global operator new and delete with malloc and free, and keeps process-wide atomic
 * totals that grow only while a CountedAllocations is alive.
 */
#include "tests/sdkgen/counted_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> blocks{0};
std::atomic<std::size_t> asked{0};

}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    blocks.fetch_add(1, std::memory_order_relaxed);
    asked.fetch_add(size, std::memory_order_relaxed);
  }
  // malloc(0) may return null, so zero bytes are asked for as one; null then means failure alone.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace sdk::test {

CountedAllocations::CountedAllocations() {
  // Both totals are cleared before counting starts, so each count begins at zero.
  blocks = 0;
  asked = 0;
  counting = true;
}

CountedAllocations::~CountedAllocations() { counting = false; }

std::size_t CountedAllocations::Blocks() const { return blocks.load(); }
std::size_t CountedAllocations::Bytes() const { return asked.load(); }

}  // namespace sdk::test
