// An exception that escapes a worker or the update task ends the process as every fatal error
// does: its message on standard error and exit code 101 (each case in a child process).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/headless/headless_backend.hpp"
#include "platform/threads.hpp"

namespace wendra {
namespace {

// The child waits for the thread to end it; staying alive is the failure (exit code 0).
[[noreturn]] void wait_to_be_ended() {
  std::this_thread::sleep_for(std::chrono::seconds(20));
  std::_Exit(0);
}

TEST(FatalCallbackDeathTest, ExceptionLeavingAThreadEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using Start = std::function<void(platform::HeadlessBackend&, std::function<void()>)>;
  const Start worker = [](platform::HeadlessBackend& backend, std::function<void()> work) {
    backend.spawn_worker(std::move(work));
  };
  // The base backend's update thread, as the desktop backends start it.
  const Start update_task = [](platform::HeadlessBackend& backend, std::function<void()> task) {
    backend.platform::Backend::spawn_task(std::move(task));
  };
  struct Case {
    const char* what;
    Start start;
    std::function<void()> body;
    const char* message;
  };
  const Case cases[] = {
      {"worker", worker, [] { throw std::runtime_error("the rewrite broke"); },
       "^uncaught exception in a worker thread: the rewrite broke\n$"},
      {"worker, not a std::exception", worker, [] { throw 42; },
       "^uncaught exception in a worker thread: an exception that is not a std::exception\n$"},
      {"update task", update_task, [] { throw std::logic_error("the feed broke"); },
       "^uncaught exception in the update task: the feed broke\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          auto backend = std::make_shared<platform::HeadlessBackend>();
          c.start(*backend, c.body);
          wait_to_be_ended();
        },
        ::testing::ExitedWithCode(101), c.message)
        << c.what;
  }
}

}  // namespace
}  // namespace wendra
