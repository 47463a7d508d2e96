#pragma once
// A page's command call as every shell routes it: platform commands ("plugin:<module>|<command>")
// pass the access check first; the program's own commands go to its command handler unchecked,
// for its own pages only.
#include <functional>
#include <optional>
#include <string>

#include "platform/app_context.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

struct PageCall {
  std::string name;
  Json args;                 // the call's argument object ({} when the page gave none)
  std::string window_label;  // the calling window
  std::string document;      // the address of the calling document
};

// The call in a page's message ({"cmd": text, "args": value}); nullopt when the message is none.
std::optional<PageCall> read_page_call(const Json& message, std::string window_label, std::string document);

using PlatformCommandRunner = std::function<void(const PageCall& call, const Reply& reply)>;

// Answers the call exactly once through `reply`, or leaves it to `run_platform_command` or the
// program's handler, which answer it.
void route_page_call(const PageCall& call, const AppHandle& app, const CommandHandler& handler,
                     const PlatformCommandRunner& run_platform_command, const Reply& reply);

}  // namespace wendra::platform
