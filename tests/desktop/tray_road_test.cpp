// The tray of the real program with real hosts: trayer for the XEmbed icon, the test watcher
// for the StatusNotifierItem. Left click maps `main`, the right button opens the menu, and
// "Quit Wendra" ends the program with exit code 0.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <set>
#include <sstream>

#include "tests/desktop/road_harness.hpp"

namespace wendra::desktop_test {
namespace {

// A window's absolute screen position and size as xwininfo reports them.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// Each xwininfo line that holds a key sets its field by stoi on the text after the key; keys never
// found leave their field 0.
Geometry geometry_of(const std::string& window) {
  Geometry g;
  std::istringstream info(run({"xwininfo", "-id", window}).output);
  std::string line;
  while (std::getline(info, line)) {
    // Only called after find succeeded on this line, so the offset is never npos.
    auto value = [&](const char* key) { return std::stoi(line.substr(line.find(key) + std::strlen(key))); };
    if (line.find("Absolute upper-left X:") != std::string::npos) g.x = value("Absolute upper-left X:");
    if (line.find("Absolute upper-left Y:") != std::string::npos) g.y = value("Absolute upper-left Y:");
    if (line.find("Width:") != std::string::npos) g.width = value("Width:");
    if (line.find("Height:") != std::string::npos) g.height = value("Height:");
  }
  return g;
}

// Drops empty lines, so the trailing newline of tool output yields no empty window id.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// --sync waits until the pointer has arrived, so the click lands at (x, y).
void click_at(int x, int y, int button) {
  xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  xdotool({"click", std::to_string(button)});
}

// Each test gets openbox from SetUp; start_program sets program and main_window, which
// minimise_main, open_menu and the quit step all need.
class TrayRoad : public testing::Test {
 protected:
  Child wm;
  Child program;
  std::string main_window;

  void SetUp() override { wm = start_openbox(); }

  void start_program(std::map<std::string, std::string> environment) {
    // Directories of this test's own; the bus setting is the caller's.
    auto own =
        program_environment(std::string("tray-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Only these four come from program_environment; the bus address is whatever the caller
    // passed, so one test runs with no bus and the other with the session bus.
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "NO_AT_BRIDGE"}) {
      environment[name] = own[name];
    }
    require_own_x_server("cannot start the program");
    program = spawn({WENDRA_PROGRAM}, environment, true);
    // Stops when main is viewable or when the program has already ended (wait_exit with 0 ms
    // returns at once), so an early exit fails fast instead of after 120 s.
    eventually([&] { return is_viewable(main_window = window_titled("Wendra")) || wait_exit(program, 0ms); }, 120s);
    ASSERT_TRUE(is_viewable(main_window))
        << "main never appeared"
        << (program.exit_code ? "; the program ended with exit code " + std::to_string(*program.exit_code) : "");
  }

  // Minimises main so that a left click has something to map.
  void minimise_main() {
    xdotool({"windowminimize", "--sync", main_window});
    // Waits until main is unmapped so that the later left click has a real change to make.
    ASSERT_TRUE(eventually([&] { return !is_viewable(main_window); }));
  }

  // The program's visible popup menu, "" when none opens within `patience`.
  std::string open_menu(std::chrono::milliseconds patience = 60s) {
    // Polls the program's visible windows and keeps the last popup menu among them; stays "" when
    // none appears within patience.
    std::string menu;
    eventually(
        [&] {
          for (const auto& id :
               lines_of(run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid)}).output)) {
            if (is_popup_menu(id)) menu = id;
          }
          return !menu.empty();
        },
        patience);
    return menu;
  }

  void choose_quit_and_expect_exit_zero() {
    std::string menu = open_menu();
    ASSERT_FALSE(menu.empty()) << "the right button opened no menu";
    Geometry g = geometry_of(menu);
    // Two items of equal height: "Settings" above "Quit Wendra".
    click_at(g.x + g.width / 2, g.y + g.height * 3 / 4, 1);
    EXPECT_EQ(wait_exit(program, 60s), 0);
  }
};

// Both trayer and the program start with no_bus_environment, and the icon is then sought as a
// child window of trayer's panel.
TEST_F(TrayRoad, StatusIconInTrayer) {
  Child host = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64",
                      "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"},
                     no_bus_environment());
  std::string tray_window;
  ASSERT_TRUE(eventually(
      [&] {
        auto found = lines_of(run({"xdotool", "search", "--onlyvisible", "--class", "trayer"}).output);
        if (!found.empty()) tray_window = found.front();
        return !tray_window.empty();
      },
      60s));
  start_program(no_bus_environment());
  // The docked icon is the panel's child window.
  std::string icon_window;
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& line : lines_of(run({"xwininfo", "-children", "-id", tray_window}).output)) {
          auto at = line.find_first_not_of(' ');
          // Only indented lines beginning with a hex id count, which skips xwininfo's header lines
          // such as the root and parent lines that start with words.
          if (icon_window.empty() && at > 0 && at != std::string::npos && line.compare(at, 2, "0x") == 0) {
            icon_window = line.substr(at, line.find(' ', at) - at);  // the first child: the icon's socket
          }
        }
        return !icon_window.empty();
      },
      60s))
      << "the icon never docked";
  Geometry icon = geometry_of(icon_window);
  int icon_x = icon.x + icon.width / 2, icon_y = icon.y + icon.height / 2;

  minimise_main();
  click_at(icon_x, icon_y, 1);
  EXPECT_TRUE(eventually([&] { return is_viewable(main_window); }, 60s)) << "a left click did not map main";
  // A short patience, since here the expected answer is that no menu appears.
  EXPECT_EQ(open_menu(1s), "") << "a left click opened the menu";

  click_at(icon_x, icon_y, 3);
  choose_quit_and_expect_exit_zero();
}

// The watcher starts and owns its name before the program, so the program finds it at startup.
TEST_F(TrayRoad, StatusNotifierItemWithTheTestWatcher) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  Child watcher = spawn({SNI_WATCHER}, {}, true, true);
  ASSERT_TRUE(wait_for_line(watcher, "watching", 60s));
  start_program({{"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS")}});
  // Matched as a prefix, since the registered name carries the program's own suffix.
  ASSERT_TRUE(wait_for_line(watcher, "registered org.kde.StatusNotifierItem-", 60s));
  send_line(watcher, "tooltip");
  EXPECT_EQ(wait_for_line(watcher, "tooltip", 60s), "tooltip Wendra");

  minimise_main();
  send_line(watcher, "activate 20 20");
  EXPECT_TRUE(wait_for_line(watcher, "called Activate", 60s));
  EXPECT_TRUE(eventually([&] { return is_viewable(main_window); }, 60s)) << "Activate did not map main";

  // Once the user has closed main, the icon's click finds no window and does nothing else.
  xdotool({"windowactivate", "--sync", main_window});
  xdotool({"key", "alt+F4"});
  ASSERT_TRUE(eventually([&] { return window_titled("Wendra").empty(); }, 60s)) << "main was not closed";
  send_line(watcher, "activate 20 20");
  EXPECT_TRUE(wait_for_line(watcher, "called Activate", 60s));
  // With 500 ms, nullopt means the program is still running after main closed.
  EXPECT_EQ(wait_exit(program, 500ms), std::nullopt) << "the program ended with main";

  // The pointer is placed at the same point as the ContextMenu coordinates.
  xdotool({"mousemove", "--sync", "600", "300"});
  send_line(watcher, "context-menu 600 300");
  EXPECT_TRUE(wait_for_line(watcher, "called ContextMenu", 60s));
  choose_quit_and_expect_exit_zero();
}

}  // namespace
}  // namespace wendra::desktop_test
