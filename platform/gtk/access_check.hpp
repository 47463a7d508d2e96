#pragma once
// The page access check of platform commands: plain logic over the policy, no GTK.
#include <optional>
#include <string>

#include "platform/app_context.hpp"

namespace wendra::platform::gtk {

// True when `address` belongs to the program's own pages (wendra-app://localhost).
bool is_local_page(const std::string& address);

// "*" stands for any run of characters ("/" included); everything else matches itself.
bool matches_pattern(const std::string& pattern, const std::string& text);

// The window a window command is about: its `label` argument when that is a text, else the
// calling window.
std::string window_command_target(const std::string& caller, const Json& args);

// nullopt when the page in window `label` at `address` may call platform command `key` with
// `args`; otherwise the refusal text. A grant of the second capability (`extra_allowed`) reaches
// the calling window only: `main` may show and focus itself, never another window.
std::optional<std::string> check_platform_command(const PageAccessPolicy& policy, const std::string& key,
                                                  const std::string& label, const std::string& address,
                                                  const Json& args = Json::object());

// nullopt when the opener may open `url` under the policy's opener scope; otherwise the refusal.
std::optional<std::string> check_opener_url(const PageAccessPolicy& policy, const std::string& url);

}  // namespace wendra::platform::gtk
