// Memory that cannot be had, made to fail on purpose: the test program that
// links failing_allocations.cpp has operator new replaced so that, while a
// FailingAllocations lives, every allocation from a given size throws
// std::bad_alloc.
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

}  // namespace kv::test
