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

// This thread's counting (FailingAllocationAt): whether it is on, how many
// were counted, the one that fails and whether every later one does too.
struct Counting {
  bool on = false;
  std::size_t counted = 0;
  std::size_t nth = 0;
  bool from_then_on = false;
};
thread_local Counting counting;

bool CountedOneFails() {
  if (!counting.on) return false;
  const std::size_t n = ++counting.counted;
  return counting.nth != 0 && (n == counting.nth || (counting.from_then_on && n > counting.nth));
}

}  // namespace

void* operator new(std::size_t size) {
  const std::size_t bound = fail_from.load();
  if (bound != 0 && size >= bound) throw std::bad_alloc();
  if (CountedOneFails()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace kv::test {

FailingAllocations::FailingAllocations(std::size_t bound) { fail_from = bound; }
FailingAllocations::~FailingAllocations() { fail_from = 0; }

FailingAllocationAt::FailingAllocationAt(std::size_t nth, bool from_then_on) {
  counting = {.on = true, .counted = 0, .nth = nth, .from_then_on = from_then_on};
}
FailingAllocationAt::~FailingAllocationAt() { counting.on = false; }
std::size_t FailingAllocationAt::Counted() const { return counting.counted; }

}  // namespace kv::test
