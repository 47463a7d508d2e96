#include "platform/page/page_calls.hpp"

#include "platform/page/access_check.hpp"

namespace wendra::platform {

std::optional<PageCall> read_page_call(const Json& message, std::string window_label, std::string document) {
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) return std::nullopt;
  Json args = message.contains("args") ? message["args"] : Json::object();
  return PageCall{message["cmd"].get<std::string>(), std::move(args), std::move(window_label), std::move(document)};
}

void route_page_call(const PageCall& call, const AppHandle& app, const CommandHandler& handler,
                     const PlatformCommandRunner& run_platform_command, const Reply& reply) {
  if (call.name.rfind("plugin:", 0) == 0) {
    auto allowed =
        check_platform_command(app.context->access_policy, call.name, call.window_label, call.document, call.args);
    if (!allowed) return reply.reject(allowed.error());
    return run_platform_command(call, reply);
  }
  // The program's own commands are for its own pages only; a remote page reaches none of them.
  if (!is_local_page(call.document)) return reply.reject(call.name + " not allowed for a page from " + call.document);
  CommandCall own;
  own.name = call.name;
  own.args = call.args;
  own.window_label = call.window_label;
  own.app = app;
  own.reply = reply;
  bool handled = handler && handler(own);
  if (!handled) reply.reject("Command " + call.name + " not found");
}

}  // namespace wendra::platform
