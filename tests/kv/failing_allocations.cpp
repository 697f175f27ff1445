// The replaced operator new and delete of the out-of-memory test. They are
// defined here, apart from every caller: where a caller sees the replacement
// delete's free(), the optimiser takes it for a free() of memory from
// operator new and warns of a mismatched pair.
#include "tests/kv/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations of at least this many bytes fail; 0: none do.
std::atomic<std::size_t> fail_from{0};

}  // namespace

void* operator new(std::size_t size) {
  const std::size_t bound = fail_from.load();
  if (bound != 0 && size >= bound) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace kv::test {

FailingAllocations::FailingAllocations(std::size_t bound) { fail_from = bound; }
FailingAllocations::~FailingAllocations() { fail_from = 0; }

}  // namespace kv::test
