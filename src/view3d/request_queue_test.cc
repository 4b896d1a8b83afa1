/*
 * Checks the queue's order and counters, first on one thread and then with a consumer thread that
 * takes 1000 requests and a quit marker posted by the main thread.
 */
#include "view3d/request_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lumora {

namespace {

TEST(RequestQueueTest, RequestsComeOutInPostingOrderAndAreCounted) {
  RequestQueue queue;
  // The same value is posted twice, so duplicates are kept as one entry per post.
  for (int r : {0x467, 0x466, 0x467}) queue.Post(r);
  EXPECT_EQ(queue.Posted(), 3);
  EXPECT_EQ(queue.Handled(), 0);
  int request = 0;
  ASSERT_TRUE(queue.Take(request));
  EXPECT_EQ(request, 0x467);
  EXPECT_EQ(queue.Handled(), 0);  // taken is not yet handled
  queue.Done();
  EXPECT_EQ(queue.Handled(), 1);
  ASSERT_TRUE(queue.Take(request));
  EXPECT_EQ(request, 0x466);
  queue.Done();
  // Dropped requests count as handled, so the counters meet again.
  queue.Clear();
  EXPECT_EQ(queue.Posted(), 3);
  EXPECT_EQ(queue.Handled(), 3);
}

TEST(RequestQueueTest, ConsumerOnAnotherThreadSeesEveryRequestInOrder) {
  RequestQueue queue;
  constexpr int kQuit = -1;
  std::vector<int> seen;
  std::thread consumer([&] {
    for (;;) {
      int request = 0;
      if (!queue.Take(request)) return;
      if (request == kQuit) {
        // The quit marker is reported done as well, so Handled reaches 1001 and matches Posted.
        queue.Done();
        return;
      }
      seen.push_back(request);
      queue.Done();
    }
  });
  for (int i = 0; i < 1000; ++i) queue.Post(i);
  queue.Post(kQuit);
  // join makes the consumer's pushes to seen visible here, so seen is read without a lock.
  consumer.join();
  EXPECT_EQ(queue.Posted(), 1001);
  EXPECT_EQ(queue.Handled(), 1001);
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
}

}  // namespace

}  // namespace lumora
