#pragma once

#include <cstddef>

// Test support: linking this replaces the global operator new, so a test can make
// every allocation above a size fail with std::bad_alloc and see an operation give
// up cleanly.
namespace lumora::test {

// Allocations of more than `bytes` fail from now on; 0 lifts the limit.
void SetAllocationLimit(std::size_t bytes);

}  // namespace lumora::test
