/*
 * Implements a mutex-guarded FIFO of ints with a condition variable for the blocking consumer;
 * Post counts under the lock and notifies after releasing it, and Clear counts dropped requests as
 * handled.
 */
#include "view3d/request_queue.h"

#include <system_error>

namespace lumora {

void RequestQueue::Post(int request) {
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    ++m_posted;
  }
  m_ready.notify_one();
}

bool RequestQueue::Take(int& request) {
  std::unique_lock lock(m_mutex);
  try {
    m_ready.wait(lock, [this] { return !m_requests.empty(); });
  } catch (const std::system_error&) {
    return false;
  }
  request = m_requests.front();
  m_requests.pop_front();
  return true;
}

void RequestQueue::Done() { ++m_handled; }

void RequestQueue::Clear() {
  std::lock_guard lock(m_mutex);
  m_handled += static_cast<int64_t>(m_requests.size());
  m_requests.clear();
}

}  // namespace lumora
