#pragma once
// The platform commands every shell carries out alike: events between pages, the URL opener, the
// deep-link query and the application's identity. Each shell adds its own window and web-view
// queries.
#include <functional>
#include <map>
#include <string>

#include "platform/app_context.hpp"
#include "platform/page_subscriptions.hpp"

namespace wendra::platform {

// A command's failure, answered to the page as the refusal text.
struct CommandError {
  std::string text;
};

// What the shared commands use of the shell they run in, for one call.
struct ShellAccess {
  const AppContext& context;
  PageSubscriptions& subscriptions;
  std::string caller;  // the calling window's label
  // An event to every page that listens, or to the listening page of one window.
  std::function<void(const std::string& event, const Json& payload)> emit_to_all;
  std::function<void(const std::string& label, const std::string& event, const Json& payload)> emit_to;
  // Opens an address with the system's default handler (after the opener's scope allowed it).
  std::function<bool(const std::string& url)> open_url;
  // The links of the program's URL scheme the shell holds now (null before any).
  std::function<Json()> current_links;
};

using ShellCommand = std::function<Json(ShellAccess& shell, const Json& args)>;

// By platform command key ("plugin:event|listen" ...).
const std::map<std::string, ShellCommand>& shell_commands();

// The text argument `name`, or a CommandError.
std::string text_arg(const Json& args, const char* name);

}  // namespace wendra::platform
