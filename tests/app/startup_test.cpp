/*
 * Starts the program on the headless backend and checks what start-up leaves behind: the nine
 * state cells, the windows, the tray, the capture shortcut, the update task, and the fallback for
 * the HTTP client. It also checks the fatal paths, where a failed client, context or setup ends
 * the process with code 101; those death tests run in child processes. Each test that starts
 * workers waits for them before it ends.
 */
#include <gtest/gtest.h>

#include <thread>

#include "headless_program.hpp"
#include "platform/shell.hpp"
#include "state/state_cells.hpp"

namespace wendra {
namespace {

using platform::HeadlessBackend;

TEST(Startup, CellsHoldTheirStartValues) {
  auto backend = testing::start_headless_program();
  auto app = backend->app();

  // Each lookup is empty when its cell was not registered, so all nine are asserted before any is
  // dereferenced.
  auto commands = platform::lookup_state<CommandsState>(app);
  auto org = platform::lookup_state<OrgState>(app);
  auto user = platform::lookup_state<UserIdState>(app);
  auto token = platform::lookup_state<TokenState>(app);
  auto last = platform::lookup_state<LastRefactorState>(app);
  auto api_url = platform::lookup_state<ApiUrlState>(app);
  auto frontmost = platform::lookup_state<FrontmostAppState>(app);
  auto foreground = platform::lookup_state<ForegroundHwndState>(app);
  auto client = platform::lookup_state<HttpClientState>(app);
  ASSERT_TRUE(commands && org && user && token && last && api_url && frontmost && foreground && client);

  EXPECT_TRUE(copy_out(*commands).empty());
  EXPECT_FALSE(copy_out(*org).has_value());
  EXPECT_FALSE(copy_out(*user).has_value());
  EXPECT_FALSE(copy_out(*token).has_value());
  EXPECT_FALSE(copy_out(*last).has_value());
  // The value of development_api_url.
  EXPECT_EQ(copy_out(*api_url), "http://localhost:3000");
  EXPECT_FALSE(copy_out(*frontmost).has_value());
  // A zero handle means no capture target has been recorded yet.
  EXPECT_EQ(copy_out(*foreground), 0);
  EXPECT_NE(client->client.impl, nullptr);
}

TEST(Startup, WindowsExistInOrderAndSetupHasRun) {
  auto backend = testing::start_headless_program();
  // The order follows the configured window table: only the main window starts visible.
  EXPECT_EQ(backend->window_labels(), (std::vector<std::string>{"main", "status", "preview"}));
  EXPECT_TRUE(backend->window("main")->visible);
  EXPECT_FALSE(backend->window("status")->visible);
  EXPECT_FALSE(backend->window("preview")->visible);

  auto tray = backend->tray_icon();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip, "Wendra");
  EXPECT_FALSE(tray->show_menu_on_left_click);
  ASSERT_EQ(tray->menu.items.size(), 2u);
  EXPECT_EQ(tray->menu.items[0].id, "settings");
  EXPECT_EQ(tray->menu.items[0].text, "Settings");
  EXPECT_EQ(tray->menu.items[1].id, "quit");
  EXPECT_EQ(tray->menu.items[1].text, "Quit Wendra");
  ASSERT_TRUE(tray->icon_rgba);
  // A 32 × 32 RGBA icon: 32 × 32 × 4 = 4096 bytes.
  EXPECT_EQ(tray->icon_rgba->size(), 4096u);

  auto shortcuts = backend->registered_shortcuts();
  ASSERT_EQ(shortcuts.size(), 1u);
  // The one shortcut registered at start-up, compared by its whole id value.
  EXPECT_EQ(shortcuts[0].id(), 0x02080026u);

  // The update check is started as a task after the tray and the shortcut are in place.
  auto actions = backend->actions();
  // Each find gives `end` when the action is missing. A missing tray would therefore fail the
  // order check, and the next check catches a missing task.
  auto tray_at = std::find(actions.begin(), actions.end(), "tray Wendra");
  auto task_at = std::find(actions.begin(), actions.end(), "spawn_task");
  EXPECT_LT(tray_at, task_at);
  EXPECT_NE(task_at, actions.end());
  // Lets the update check finish at the dead end before the test ends.
  backend->wait_for_workers();
}

// The update check runs at every start; in the suites it asks the dead end and nobody else.
TEST(Startup, UpdateCheckOfTheSuitesAsksNothingOutside) {
  // The dead end is shared by every test in the process, so only the difference in its connection
  // count is compared: exactly one means this start asked once.
  const int before = testing::feed_dead_end().connections();
  auto backend = testing::start_headless_program();
  ASSERT_TRUE(backend->wait_for_workers());
  auto actions = backend->actions();
  EXPECT_NE(std::find(actions.begin(), actions.end(), "spawn_task"), actions.end());
  const Json& updater = backend->app().context->plugin_config.at("updater");
  EXPECT_EQ(updater.at("endpoints"), Json::array({testing::feed_dead_end().address()}));
  EXPECT_EQ(testing::feed_dead_end().connections() - before, 1);
  // The failed check prints nothing.
  EXPECT_TRUE(backend->printed().empty());
}

TEST(Startup, FallsBackToTheDefaultClientSilently) {
  std::vector<std::chrono::milliseconds> asked;
  RunParts parts;
  // The first request must use shared_client_bound and is made to fail. The expected bounds of 60
  // s and then 30 s show the start-up asks once more with a shorter bound and keeps that client.
  parts.make_client = [&](std::chrono::milliseconds bound) -> Result<platform::HttpClient> {
    asked.push_back(bound);
    if (bound == platform::shared_client_bound) return Result<platform::HttpClient>::failure("no TLS backend");
    return platform::make_http_client(bound);
  };
  auto backend = testing::start_headless_program(parts);
  EXPECT_EQ(asked, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(60), std::chrono::seconds(30)}));
  auto client = platform::lookup_state<HttpClientState>(backend->app());
  ASSERT_TRUE(client && client->client.impl);
  EXPECT_TRUE(backend->printed().empty());
  backend->wait_for_workers();
}

// A backend that says on standard error when the shell got as far as creating windows.
class ObservedBackend : public HeadlessBackend {
 protected:
  // Prints before delegating, so a death test's message can show whether window creation was
  // reached.
  Result<int> build_and_run_impl(platform::Builder builder,
                                 std::shared_ptr<const platform::AppContext> context) override {
    std::fputs("creating windows\n", stderr);
    return HeadlessBackend::build_and_run_impl(std::move(builder), std::move(context));
  }
};

// When every client attempt fails, the process ends with this message as the last line of its
// error output.
TEST(StartupDeathTest, NoClientAtAllIsFatal) {
  EXPECT_EXIT(
      {
        RunParts parts;
        parts.backend = std::make_shared<ObservedBackend>();
        parts.make_client = [](std::chrono::milliseconds) { return Result<platform::HttpClient>::failure("broken"); };
        parts.build_context = testing::context_without_page;
        run_with(parts);
      },
      ::testing::ExitedWithCode(101), "failed to build the HTTP client: broken\n$");
}

// The pattern is anchored at both ends, so any "creating windows" line would fail the match; that
// proves the context build fails before the backend starts.
TEST(StartupDeathTest, FailingContextBuildEndsWith101BeforeAnyWindow) {
  EXPECT_EXIT(
      {
        RunParts parts;
        parts.backend = std::make_shared<ObservedBackend>();
        parts.build_context = []() -> platform::AppContext { throw std::runtime_error("asset table unreadable"); };
        run_with(parts);
      },
      ::testing::ExitedWithCode(101),
      "^thread 'app-context' failed: asset table unreadable\nfailed to create the generated application context\n$");
}

TEST(StartupDeathTest, SetupErrorIsFatal) {
  // A failing setup hook ends the process with 101, and its message appears on the error output.
  EXPECT_EXIT(
      {
        auto backend = std::make_shared<HeadlessBackend>();
        platform::Builder builder = platform::make_builder();
        platform::set_setup_hook(builder, [](const platform::AppHandle&) { return Result<Unit>::failure("no tray"); });
        (void)backend->build_and_run(std::move(builder), std::make_shared<platform::AppContext>());
      },
      ::testing::ExitedWithCode(101), "no tray");
}

TEST(Startup, RunEndsWithTheEventLoopsExitCode) {
  auto backend = std::make_shared<HeadlessBackend>();
  std::atomic<int> code{-1};
  // run_with blocks on this thread; the main thread polls for the tray for up to 500 × 2 ms, about
  // one second.
  std::thread loop([&] {
    RunParts parts;
    parts.backend = backend;
    parts.build_context = testing::context_without_page;
    code = run_with(parts);
  });
  // The tray exists once setup has run on the loop's thread.
  for (int i = 0; i < 500 && !backend->tray_icon(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(backend->tray_icon());
  // Choosing "quit" ends the event loop, and run_with must return its code of 0.
  backend->choose_menu_item("quit");
  loop.join();
  EXPECT_EQ(code.load(), 0);
  backend->wait_for_workers();
}

}  // namespace
}  // namespace wendra
