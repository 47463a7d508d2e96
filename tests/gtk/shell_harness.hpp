#pragma once
// The GTK shell running in this test process: the main thread runs its loop, the tests run on
// a thread of their own and reach the pages through the shell.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/backend.hpp"
#include "platform/json.hpp"

namespace wendra::shell_test {

platform::gtk::GtkBackend& shell();

// Runs `script` (an async function body) in the window's page; its return value as JSON.
// Fails the test (and returns null) on a script error or after `limit`.
Json page_eval(const std::string& label, const std::string& script,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// A page's command call through the bridge: {"ok":true,"value":…} or {"ok":false,"error":…}.
Json invoke_from(const std::string& label, const std::string& command, const Json& args = Json::object());

// Runs `task` on the main thread and waits for it.
void on_main(std::function<void()> task);

// How often the window's page has finished loading.
int loads_of(const std::string& label);
// Waits until the window's page has loaded more than `count` times.
bool wait_for_load(const std::string& label, int count, std::chrono::milliseconds limit = std::chrono::seconds(15));

// Addresses the opener was asked to open, oldest first.
std::vector<std::string> opened_urls();
void forget_opened_urls();

// Own commands the test handler received, as {"name","args","window"}.
std::vector<Json> own_calls();

// Lines the shell printed on standard output.
std::vector<std::string> printed_lines();

}  // namespace wendra::shell_test
