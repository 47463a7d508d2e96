/*
 * Tests how the tray icon and the tray menu drive the main window and program exit, using the
 * headless backend from start_headless_program. Each test drives the backend through window hiding
 * or closing, tray events and menu choices, then checks window flags, the recorded action log and
 * the exit code. Each test waits for the backend's workers before it ends. The last test assembles
 * the app by hand so it can make the shortcut grab fail before startup.
 */
#include <gtest/gtest.h>

#include "headless_program.hpp"

namespace wendra {
namespace {

using platform::MouseButton;
using platform::MouseButtonState;
using platform::TrayEvent;

// Both paths must show main. The menu path must also focus it.
TEST(TrayMenu, SettingsAndLeftReleaseBringUpMain) {
  auto backend = testing::start_headless_program();
  backend->hide_window("main");

  backend->choose_menu_item("settings");
  EXPECT_TRUE(backend->window("main")->visible);
  EXPECT_TRUE(backend->window("main")->focused);

  // Main is hidden again so that the next check sees the tray click's own effect, not the window
  // the menu left visible.
  backend->hide_window("main");
  backend->click_tray({TrayEvent::Kind::click, MouseButton::left, MouseButtonState::up});
  EXPECT_TRUE(backend->window("main")->visible);
  backend->wait_for_workers();
}

TEST(TrayMenu, OtherEventsDoNothing) {
  auto backend = testing::start_headless_program();
  backend->hide_window("main");
  // The log length is taken after hiding, so an action recorded by any event below, or by "about",
  // would change the final count.
  auto before = backend->actions().size();
  // Only a left-button release on a click shows main. These are a left press, right and middle
  // releases, a double click and the hover events.
  for (TrayEvent event :
       {TrayEvent{TrayEvent::Kind::click, MouseButton::left, MouseButtonState::down},
        TrayEvent{TrayEvent::Kind::click, MouseButton::right, MouseButtonState::up},
        TrayEvent{TrayEvent::Kind::click, MouseButton::middle, MouseButtonState::up},
        TrayEvent{TrayEvent::Kind::double_click, MouseButton::left, MouseButtonState::up},
        TrayEvent{TrayEvent::Kind::enter}, TrayEvent{TrayEvent::Kind::move}, TrayEvent{TrayEvent::Kind::leave}}) {
    backend->click_tray(event);
  }
  backend->choose_menu_item("about");
  EXPECT_EQ(backend->actions().size(), before);
  EXPECT_FALSE(backend->window("main")->visible);
  // No exit code is set, so none of the events and not "about" ended the program.
  EXPECT_FALSE(backend->exit_code());
  backend->wait_for_workers();
}

// With main closed, the show paths must neither fail nor recreate it: window("main") stays null,
// and "quit" still exits with 0.
TEST(TrayMenu, ClosedMainIsNoErrorAndQuitStillWorks) {
  auto backend = testing::start_headless_program();
  backend->close_window("main");
  backend->choose_menu_item("settings");
  backend->click_tray({TrayEvent::Kind::click, MouseButton::left, MouseButtonState::up});
  EXPECT_FALSE(backend->window("main"));
  backend->choose_menu_item("quit");
  EXPECT_EQ(backend->exit_code(), 0);
  backend->wait_for_workers();
}

TEST(TrayMenu, ShortcutTakenByAnotherProgramStillCompletesStartup) {
  auto backend = std::make_shared<platform::HeadlessBackend>();
  // Grabbing the capture shortcut is made to fail the way it does when another X client already
  // holds the combination.
  backend->set_shortcut_error("BadAccess");
  RunParts parts;
  parts.backend = backend;
  parts.build_context = testing::context_without_page;
  AssembledApp app = assemble_app(parts);
  // Startup still succeeds and makes the tray icon, while the failed grab leaves no registered
  // shortcut and prints nothing.
  EXPECT_TRUE(backend->start(std::move(app.builder), app.context).ok());
  EXPECT_TRUE(backend->tray_icon());
  EXPECT_TRUE(backend->registered_shortcuts().empty());
  EXPECT_TRUE(backend->printed().empty());
  backend->wait_for_workers();
}

}  // namespace
}  // namespace wendra
