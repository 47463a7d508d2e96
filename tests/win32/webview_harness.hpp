#pragma once
// The Win32 shell in this process against the fake WebView2 environment beside the suite: the
// shell runs on the test's thread, and a test is a list of steps run one after the other on its
// main thread once every window's view has started its page.
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/app_context.hpp"
#include "platform/json.hpp"
#include "platform/types.hpp"
#include "platform/win32/backend.hpp"

namespace wendra::test {

// One request to the fake's control (see its contract); the reply as JSON.
Json fake_control(const Json& request);

struct ShellRun {
  std::shared_ptr<platform::win32::Win32Backend> backend;
  // The fake's number of the first view of this run (views are numbered across the process).
  int first_view = 0;
  // Addresses the shell handed to the system's browser.
  std::vector<std::string> opened;
  // Calls of the program's own commands that reached the command handler.
  std::vector<platform::CommandCall> own_calls;

  // The view of the window with this label, as the fake reports it.
  Json view(const std::string& label) const;
  int view_number(const std::string& label) const;
  // What the shell did to the views from `since` on (the fake's log entries).
  Json log_since(long since) const;
  long log_end() const;
  // Posts a message as a document at `source` in the window's view would.
  Json post(const std::string& label, const Json& message,
            const std::string& source = "wendra-app://localhost/index.html", bool frame = false) const;
  // The messages (parsed) the shell posted to the window's view since `since`.
  std::vector<Json> posted_since(const std::string& label, long since) const;
};

// A step that returns nothing is done once run (it may use ASSERT_*); one that returns false runs
// again a moment later, until it returns true (a step never done fails the test after some seconds).
struct Step {
  std::function<bool(ShellRun&)> run;
  template <class F>
  requires std::invocable<F&, ShellRun&> Step(F body) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, ShellRun&>>) {
      run = [body = std::move(body)](ShellRun& shell) mutable {
        body(shell);
        return true;
      };
    } else {
      run = std::move(body);
    }
  }
};

struct ShellSetup {
  std::shared_ptr<platform::AppContext> context;
  // Answers the program's own commands; the default answers every call with its name.
  platform::CommandHandler command_handler;
  bool link_click_script = true;
  // Take the single-instance lock and the link of the command line, as the program does.
  bool single_instance = false;
};

// The product's three windows with a small page table.
ShellSetup product_setup();
// A brotli-compressed entry of an asset table.
platform::Asset compressed_asset(const std::string& content, const char* mime_type);

// Runs the shell until the steps are done (or one of them gives up), then ends its loop.
void run_shell(ShellSetup setup, std::vector<Step> steps);

}  // namespace wendra::test
