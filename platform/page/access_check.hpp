#pragma once
// The page access check of platform commands: plain logic over the policy, shared by the shells.
#include <string>

#include "platform/app_context.hpp"
#include "platform/result.hpp"

namespace wendra::platform {

// The origin the shells serve the embedded page under, and the scheme of it.
inline constexpr const char* asset_scheme = "wendra-app";
inline constexpr const char* local_origin = "wendra-app://localhost";

// True when `address` belongs to the program's own pages (wendra-app://localhost).
bool is_local_page(const std::string& address);

// The address of a window's page: a path of the asset table under the local origin ("index.html"
// -> wendra-app://localhost/index.html); a full address stays as it is.
std::string page_address(const std::string& url);

// "*" stands for any run of characters ("/" included); everything else matches itself.
bool matches_pattern(const std::string& pattern, const std::string& text);

// The window a window command is about: its `label` argument when that is a text, else the
// calling window.
std::string window_command_target(const std::string& caller, const Json& args);

// Success when the page in window `label` at `address` may call platform command `key` with
// `args`; otherwise the refusal text as the error. A grant of the second capability (`extra_allowed`) reaches
// the calling window only: `main` may show and focus itself, never another window.
[[nodiscard]] Result<Unit> check_platform_command(const PageAccessPolicy& policy, const std::string& key,
                                                  const std::string& label, const std::string& address,
                                                  const Json& args = Json::object());

// Success when the opener may open `url` under the policy's opener scope; otherwise the refusal.
[[nodiscard]] Result<Unit> check_opener_url(const PageAccessPolicy& policy, const std::string& url);

}  // namespace wendra::platform
