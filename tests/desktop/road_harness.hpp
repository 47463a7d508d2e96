#pragma once
// The whole program for the end-to-end tests: the stand-in service, WebKitWebDriver running
// `wendra --automation` (so the tests can look into its pages), the program started directly
// (when its exit code matters), and the helpers around them.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "tests/desktop/x_session.hpp"

namespace wendra::desktop_test {

using Json = nlohmann::json;

int free_port();

// What the program needs around it: no session bus, and runtime and data directories of its own,
// new for this run (so its page starts with empty local storage).
std::map<std::string, std::string> program_environment(const std::string& name);

// The stand-in service on a free port, and the demo user's session on it.
struct Service {
  Child process;
  int port = 0;
  std::string base;  // http://127.0.0.1:PORT
  std::string token;
  std::string user_id;
  Json commands;  // org_acme's commands, as {id, trigger, template}
};
Service start_service();
// GET with the session's token; the parsed answer (null on failure).
Json service_get(const Service& service, const std::string& path);
// Replaces the service's fault switches (an empty object: all off); false when refused.
bool set_service_faults(const Service& service, const Json& faults);

// A WebDriver session whose browser is the program; the program's output comes through the
// driver's standard output.
struct DrivenProgram {
  Child driver;
  int port = 0;
  std::string session;
  std::map<std::string, std::string> handles;  // window label -> WebDriver handle
  std::string current;
};
DrivenProgram start_driven_program(const std::string& program, const std::map<std::string, std::string>& environment);
void end_driven_program(DrivenProgram& driven);
// Runs `script` (a function body; `arguments` holds `args`) in the window's page; its value.
Json run_script(DrivenProgram& driven, const std::string& label, const std::string& script,
                const Json& args = Json::array());
// The same for a script that ends by calling `done(value)` (a promise is fine: it is awaited).
Json run_async_script(DrivenProgram& driven, const std::string& label, const std::string& body,
                      const Json& args = Json::array());
// Clicks the first element matching `css` in the window's page, as WebDriver's user would.
bool click_element(DrivenProgram& driven, const std::string& label, const std::string& css);
// Types `text` into the first element matching `css`, key by key as WebDriver's user would.
bool type_into_element(DrivenProgram& driven, const std::string& label, const std::string& css,
                       const std::string& text);
// Records every named event reaching the window's page in window.__recorded.
void record_events(DrivenProgram& driven, const std::string& label, const std::vector<std::string>& events);
Json recorded_events(DrivenProgram& driven, const std::string& label);
// The session the page would push after sign-in, pushed through the bridge instead.
void push_session(DrivenProgram& driven, const Service& service);

// Our windows by title, and the X state the tests look at.
std::string window_titled(const std::string& title);  // "" when none
bool is_viewable(const std::string& window);
bool is_popup_menu(const std::string& window);
std::string active_window_name();

}  // namespace wendra::desktop_test
