#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace lumora {

// The requests one thread posts to another (the user-interface thread to a view's
// rendering thread), taken one at a time in posting order.
//
// The two counters are part of the contract, so that a caller can tell when the
// other side has caught up: Posted() counts every request Post has queued,
// Handled() every request the consumer has reported done (Done after Take, or
// dropped by Clear). Handled() never passes Posted(); when they are equal, every
// request posted so far has been dealt with.
class RequestQueue {
 public:
  void Post(int request);
  // Waits until a request is queued and takes the oldest. False when waiting
  // failed (the platform refused the wait); nothing is taken then.
  bool Take(int& request);
  // The consumer has finished the request it took last.
  void Done();
  // Drops every queued request (they count as handled).
  void Clear();

  int64_t Posted() const { return m_posted.load(); }
  int64_t Handled() const { return m_handled.load(); }

 private:
  std::mutex m_mutex;  // guards m_requests; no other lock is taken while it is held
  std::condition_variable m_ready;
  std::deque<int> m_requests;
  std::atomic<int64_t> m_posted{0};
  std::atomic<int64_t> m_handled{0};
};

}  // namespace lumora
