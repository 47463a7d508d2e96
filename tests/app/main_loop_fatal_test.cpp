// An exception that escapes a callback the GLib main loop enters ends the process as every fatal
// error does: its message on standard error and exit code 101 (each case in a child process).
// No display is needed: only GLib's main context runs.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/gtk/shell_state.hpp"
#include "platform/threads.hpp"

namespace wendra {
namespace {

TEST(MainLoopFatalDeathTest, ThrowingMainThreadTaskEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::gtk::ShellState state;
        state.main_thread = std::this_thread::get_id();
        platform::gtk::post_task(state, [] { throw std::runtime_error("the window request broke"); });
        for (int turn = 0; turn < 100; ++turn) g_main_context_iteration(nullptr, FALSE);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101), "^uncaught exception in a main-thread task: the window request broke\n$");
}

void throwing_handler(GCancellable*, gpointer) { throw std::runtime_error("the tray handler broke"); }

// A signal handler of ours, entered from GLib's C code; nothing of ours catches above it.
TEST(MainLoopFatalDeathTest, ExceptionEscapingASignalHandlerEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::end_process_on_terminate();
        std::thread loop([] {
          GCancellable* source = g_cancellable_new();
          g_signal_connect(source, "cancelled", G_CALLBACK(throwing_handler), nullptr);
          g_cancellable_cancel(source);
        });
        loop.join();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101), "^uncaught exception: the tray handler broke\n$");
}

}  // namespace
}  // namespace wendra
