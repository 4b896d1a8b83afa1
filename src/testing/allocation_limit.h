#pragma once

#include <cstddef>

// Test support: linking this replaces the global operator new.
//
// Every allocation is bounded (kTestAllocationBound unless a test changes it):
// the tests feed small inputs, so a request beyond the bound means a reader
// trusted a size field instead of what the input holds. Such a request fails the
// running test (and throws std::bad_alloc, so the reader's own handling still
// runs). A test can also make every allocation above a size fail quietly with
// std::bad_alloc, to see an operation give up cleanly.
namespace lumora::test {

constexpr std::size_t kTestAllocationBound = std::size_t{512} << 20;

// Allocations of more than `bytes` fail quietly from now on; 0 lifts the limit
// (the bound stays).
void SetAllocationLimit(std::size_t bytes);

// Changes the bound (0: none) and returns the previous one, for the few tests
// that need a large allocation on purpose.
std::size_t SetAllocationBound(std::size_t bytes);

}  // namespace lumora::test
