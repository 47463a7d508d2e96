// The main-thread task queue both desktop shells drain: order, the one drain a burst of posts
// schedules, closing, many posting threads, and a task that throws.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/page/task_queue.hpp"

namespace wendra::platform {
namespace {

TEST(TaskQueue, RunsInOrderAndABurstOfPostsSchedulesOneDrain) {
  TaskQueue queue;
  std::vector<int> ran;
  EXPECT_EQ(queue_task(queue, [&] { ran.push_back(1); }), TaskPosted::schedule_drain);
  EXPECT_EQ(queue_task(queue, [&] { ran.push_back(2); }), TaskPosted::queued);
  EXPECT_EQ(queue_task(queue, [&] { ran.push_back(3); }), TaskPosted::queued);
  EXPECT_TRUE(ran.empty());  // nothing runs where it is posted
  drain_task_queue(queue);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(queue.drain_pending);
  // Once a drain has found the queue empty, the next post schedules another.
  EXPECT_EQ(queue_task(queue, [&] { ran.push_back(4); }), TaskPosted::schedule_drain);
  drain_task_queue(queue);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(TaskQueue, ATaskPostedWhileDrainingRunsInTheSameDrain) {
  TaskQueue queue;
  std::vector<int> ran;
  TaskPosted inner = TaskPosted::refused;
  ASSERT_EQ(queue_task(queue,
                       [&] {
                         ran.push_back(1);
                         inner = queue_task(queue, [&] { ran.push_back(2); });
                       }),
            TaskPosted::schedule_drain);
  drain_task_queue(queue);
  EXPECT_EQ(inner, TaskPosted::queued);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(TaskQueue, AClosedQueueRefusesTasksAndDropsTheQueuedOnesUnrun) {
  TaskQueue queue;
  auto captured = std::make_shared<int>(0);
  bool ran = false;
  ASSERT_EQ(queue_task(queue, [&ran, captured] { ran = true; }), TaskPosted::schedule_drain);
  close_task_queue(queue);
  EXPECT_EQ(captured.use_count(), 1);  // the dropped task's captures are gone
  EXPECT_EQ(queue_task(queue, [&ran] { ran = true; }), TaskPosted::refused);
  drain_task_queue(queue);
  EXPECT_FALSE(ran);
}

TEST(TaskQueue, TasksOfManyThreadsAllRunEachThreadsInItsOrder) {
  constexpr int threads = 4;
  constexpr int per_thread = 2000;
  TaskQueue queue;
  std::vector<std::vector<int>> seen(threads);  // only the draining thread writes these
  std::atomic<int> finished_posters{0};
  std::vector<std::thread> posters;
  for (int poster = 0; poster < threads; ++poster) {
    posters.emplace_back([&, poster] {
      for (int i = 0; i < per_thread; ++i)
        EXPECT_NE(queue_task(queue, [&seen, poster, i] { seen[poster].push_back(i); }), TaskPosted::refused);
      ++finished_posters;
    });
  }
  // This thread is the main thread: it drains until every poster is done and the queue is empty.
  for (;;) {
    bool all_posted = finished_posters.load() == threads;
    drain_task_queue(queue);
    if (all_posted) break;
    std::this_thread::yield();
  }
  for (auto& poster : posters) poster.join();
  for (int poster = 0; poster < threads; ++poster) {
    ASSERT_EQ(seen[poster].size(), std::size_t{per_thread}) << poster;
    for (int i = 0; i < per_thread; ++i) ASSERT_EQ(seen[poster][i], i) << poster;
  }
}

TEST(TaskQueueDeathTest, ATaskThatThrowsEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TaskQueue queue;
        (void)queue_task(queue, [] { throw std::runtime_error("the window request broke"); });
        drain_task_queue(queue);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101), "^uncaught exception in a main-thread task: the window request broke\n$");
}

}  // namespace
}  // namespace wendra::platform
