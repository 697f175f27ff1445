// Memory that cannot be had, made to fail on purpose: the test program that
// links failing_allocations.cpp has operator new replaced so that, while a
// FailingAllocations lives, every allocation from a given size throws
// std::bad_alloc, and while a FailingAllocationAt lives, the N-th
// allocation of its thread does (or every one from it on).
#pragma once

#include <cstddef>

namespace kv::test {

// While it lives, allocations of `bound` bytes or more fail.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t bound);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// While it lives, the calls of operator new of the thread that made it are
// counted from 1, and the `nth` throws std::bad_alloc (with `from_then_on`,
// every one from the `nth` on); `nth` 0: none fails, they are counted. The
// other threads (a server the test runs) allocate as they please. One at a
// time per thread.
class FailingAllocationAt {
 public:
  explicit FailingAllocationAt(std::size_t nth, bool from_then_on = false);
  ~FailingAllocationAt();
  FailingAllocationAt(const FailingAllocationAt&) = delete;
  FailingAllocationAt& operator=(const FailingAllocationAt&) = delete;

  // How many were counted so far.
  std::size_t Counted() const;
};

}  // namespace kv::test
