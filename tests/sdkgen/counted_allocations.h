// What a stretch of code asks of operator new: the test program that links
// counted_allocations.cpp has operator new replaced so that, while a
// CountedAllocations lives, it counts the blocks and bytes asked for. The
// replacement lives in a file of its own, so no call site of the test sees
// it (an optimiser that inlines it there takes its free() for a mismatch).
#pragma once

#include <cstddef>

namespace sdk::test {

class CountedAllocations {
 public:
  CountedAllocations();
  ~CountedAllocations();
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;

  // Blocks and bytes asked for since it was made.
  std::size_t Blocks() const;
  std::size_t Bytes() const;
};

}  // namespace sdk::test
