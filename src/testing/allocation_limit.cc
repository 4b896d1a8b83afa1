#include "testing/allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_limit{0};
}

namespace lumora::test {
void SetAllocationLimit(std::size_t bytes) { g_limit.store(bytes); }
}  // namespace lumora::test

// The array and aligned forms fall back to these.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  const std::size_t limit = g_limit.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
