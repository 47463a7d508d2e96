#pragma once
// In-process fixture for the desktop services: one Xvfb for the whole binary, GTK initialised
// on it, and helpers that keep GTK's main loop turning while the test waits.
#include <gtk/gtk.h>

#include <chrono>
#include <string>

#include "tests/desktop/x_session.hpp"

namespace wendra::desktop_test {

// Turns the main loop until `check` holds or `timeout` passes.
template <class Check>
bool pump_until(Check check, std::chrono::milliseconds timeout = 5s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    g_usleep(5000);
  }
}

inline void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

// Runs a command to its end while the main loop keeps turning (it may talk to this process).
inline Ran run_pumping(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 10s) {
  Child child = spawn(argv, {}, true);
  Ran ran;
  pump_until(
      [&] {
        while (auto line = read_line(child, 0ms)) ran.output += *line + "\n";
        return wait_exit(child, 0ms).has_value();
      },
      timeout);
  while (auto line = read_line(child, 50ms)) ran.output += *line + "\n";
  ran.exit_code = child.exit_code.value_or(-1);
  return ran;
}

}  // namespace wendra::desktop_test

namespace wendra::desktop_test {

// The test target with its window id (0 when it did not appear, and `problem` says what was seen);
// its output lines are "text: <field text>".
struct Target {
  Child process;
  unsigned long window = 0;
  std::string problem;
};

inline Target start_target(const std::string& title, const std::string& text) {
  require_own_x_server("cannot start the target");
  Target target;
  target.process = spawn({TARGET_APP, text, title}, no_bus_environment(), true);
  if (!wait_for_line(target.process, "ready", 60s)) {
    auto code = wait_exit(target.process, 0ms);
    target.problem = code ? "the target ended with " + std::to_string(*code) + " before it was ready"
                          : "the target was not ready within 60 s";
    return target;
  }
  std::vector<std::string> ids;
  eventually([&] { return !(ids = windows_named(title)).empty(); }, 60s);
  if (!ids.empty()) {
    target.window = std::stoul(ids.front());
  } else {
    auto code = wait_exit(target.process, 0ms);
    auto all = windows_named(title, false);
    target.problem = "no viewable window named \"" + title + "\" within 60 s (" + std::to_string(all.size()) +
                     " unmapped; the target " + (code ? "ended with " + std::to_string(*code) : "runs") + "; " +
                     (x_server_problem().empty() ? "the X server is ours" : x_server_problem()) + ")";
  }
  return target;
}

inline unsigned long active_window() {
  std::string out = xdotool({"getactivewindow"});
  return out.empty() ? 0 : std::stoul(out);
}

inline bool visible(unsigned long window) {
  return run({"xwininfo", "-id", std::to_string(window)}).output.find("IsViewable") != std::string::npos;
}

}  // namespace wendra::desktop_test
