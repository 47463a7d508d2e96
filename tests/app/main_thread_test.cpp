// The backend's main-thread rule, kept once for every backend: requests off the main thread are
// queued, invoke waits for the main thread's answer or gives the call up for good.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/headless/headless_backend.hpp"
#include "platform/threads.hpp"

namespace wendra::platform {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<HeadlessBackend> started_backend() {
  auto backend = std::make_shared<HeadlessBackend>();
  AppContext context;
  WindowConfig preview;
  preview.label = "preview";
  preview.visible = false;
  context.windows.push_back(preview);
  EXPECT_TRUE(backend->start(Builder{}, std::make_shared<const AppContext>(context)).ok());
  return backend;
}

// Runs `body` on another thread while the main thread drains its queue until the body ends.
template <class F>
auto off_main_thread(HeadlessBackend& backend, F body) {
  auto answer = std::async(std::launch::async, body);
  while (answer.wait_for(1ms) != std::future_status::ready) backend.drain();
  return answer.get();
}

TEST(MainThread, InvokeRunsOnTheMainThreadAndReturnsItsValue) {
  auto backend = started_backend();
  const auto main = std::this_thread::get_id();
  EXPECT_EQ(backend->invoke([&] { return std::this_thread::get_id() == main; }, false), true);
  bool from_worker = off_main_thread(
      *backend, [&] { return backend->invoke([&] { return std::this_thread::get_id() == main; }, false, 5s); });
  EXPECT_TRUE(from_worker);
}

TEST(MainThread, InvokeNotBegunInTimeIsGivenUpForGood) {
  auto backend = started_backend();
  std::atomic<int> runs = 0;
  auto answer = std::async(std::launch::async, [&] { return backend->invoke([&] { return ++runs; }, -1, 50ms); });
  EXPECT_EQ(answer.get(), -1);  // nobody drained the queue in time
  EXPECT_EQ(backend->drain(), 1u);
  EXPECT_EQ(runs, 0);  // the given-up call never runs later
}

TEST(MainThread, WindowRequestsOffTheMainThreadAreQueuedOnlyForExistingWindows) {
  auto backend = started_backend();
  auto queued = std::async(std::launch::async, [&] {
                  return std::pair{backend->show_window("preview"), backend->show_window("nowhere")};
                }).get();
  EXPECT_TRUE(queued.first);
  EXPECT_FALSE(queued.second);
  EXPECT_FALSE(backend->window("preview")->visible);  // not before the main thread runs it
  EXPECT_EQ(backend->drain(), 1u);
  EXPECT_TRUE(backend->window("preview")->visible);

  // On the main thread a request runs at once and answers for itself.
  EXPECT_TRUE(backend->hide_window("preview"));
  EXPECT_FALSE(backend->window("preview")->visible);
  EXPECT_FALSE(backend->focus_window("nowhere"));
  EXPECT_EQ(backend->drain(), 0u);
}

TEST(MainThread, EventsOffTheMainThreadArriveOnItInOrder) {
  auto backend = started_backend();
  std::async(std::launch::async, [&] {
    EXPECT_TRUE(backend->emit_to_all_pages("first", Json::object()));
    EXPECT_TRUE(backend->emit_to_all_pages("second", Json::object()));
  }).get();
  EXPECT_TRUE(backend->emitted().empty());
  EXPECT_EQ(backend->drain(), 2u);
  auto emitted = backend->emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].event, "first");
  EXPECT_EQ(emitted[1].event, "second");
}

// A debug build ends the process when an operation kept to the main thread runs off it; the main
// thread itself passes.
TEST(MainThreadDeathTest, MainThreadOperationOffTheMainThreadIsFatalInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds check nothing";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto backend = started_backend();
  assert_main_thread(*backend, "the operation");
  EXPECT_EXIT(std::thread([&backend] { assert_main_thread(*backend, "the operation"); }).join(),
              ::testing::ExitedWithCode(101), "the operation called off the main thread");
#endif
}

}  // namespace
}  // namespace wendra::platform
