// Detached threads: each body runs once, with what it was given, also when every thread ends
// before the next is started (the order in which winpthreads hands a std::thread's record to the
// next thread while the last one's exit still writes to it).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/detached_thread.hpp"

namespace wendra::platform {
namespace {

struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> runs;  // how often each body ran
};

constexpr int thread_count = 400;
constexpr auto patience = std::chrono::seconds(120);

TEST(DetachedThread, EveryBodyRunsOnceWithItsOwnCaptures) {
  auto seen = std::make_shared<Seen>();
  seen->runs.assign(thread_count, 0);
  for (int index = 0; index < thread_count; ++index) {
    auto number = std::make_shared<int>(index);
    ASSERT_TRUE(start_detached_thread([seen, number] {
      // A moment's work, as the shell's posting threads do: long enough for the starter to be
      // preempted before a std::thread's detach(), which is when winpthreads went wrong.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard guard(seen->mutex);
      ++seen->runs.at(static_cast<std::size_t>(*number));
      seen->changed.notify_all();
    }));
    // This one has run before the next starts.
    std::unique_lock lock(seen->mutex);
    bool ran = seen->changed.wait_for(lock, patience, [&] { return seen->runs[static_cast<std::size_t>(index)] > 0; });
    ASSERT_TRUE(ran) << "thread " << index << " did not run its body within " << patience.count() << " s";
  }
  std::lock_guard guard(seen->mutex);
  for (int index = 0; index < thread_count; ++index) EXPECT_EQ(seen->runs[static_cast<std::size_t>(index)], 1) << index;
}

TEST(DetachedThread, ABodyOutlivesItsStarter) {
  auto seen = std::make_shared<Seen>();
  seen->runs.assign(1, 0);
  {
    auto captured = std::make_shared<int>(7);
    ASSERT_TRUE(start_detached_thread([seen, captured] {
      std::lock_guard guard(seen->mutex);
      seen->runs[0] = *captured;
      seen->changed.notify_all();
    }));
  }
  std::unique_lock lock(seen->mutex);
  EXPECT_TRUE(seen->changed.wait_for(lock, patience, [&] { return seen->runs[0] != 0; }))
      << "the thread did not run its body within " << patience.count() << " s";
  EXPECT_EQ(seen->runs[0], 7);
}

}  // namespace
}  // namespace wendra::platform
