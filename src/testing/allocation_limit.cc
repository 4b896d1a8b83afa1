#include "testing/allocation_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_limit{0};
std::atomic<std::size_t> g_bound{lumora::test::kTestAllocationBound};
thread_local bool t_reporting = false;

// The failure is recorded once per request; gtest's own small allocations while
// recording pass through here again.
void ReportBeyondBound(std::size_t size, std::size_t bound) {
  if (t_reporting) return;
  t_reporting = true;
  ADD_FAILURE() << "an allocation of " << size << " bytes exceeds the test bound of " << bound
                << " bytes: a small input made a reader allocate from a size it claims";
  t_reporting = false;
}
}  // namespace

namespace lumora::test {
void SetAllocationLimit(std::size_t bytes) { g_limit.store(bytes); }
std::size_t SetAllocationBound(std::size_t bytes) { return g_bound.exchange(bytes); }
}  // namespace lumora::test

// The aligned forms fall back to these in the library.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  const std::size_t limit = g_limit.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit) throw std::bad_alloc();
  const std::size_t bound = g_bound.load(std::memory_order_relaxed);
  if (bound != 0 && size > bound) {
    ReportBeyondBound(size, bound);
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The other forms are spelled out: a sanitizer runtime supplies its own for any
// form not replaced here, and memory from one side must not be freed by the other.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
