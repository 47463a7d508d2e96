/*
 * Carries out the platform commands that every shell shares, each built from a ShellAccess made
 * for one call and the JSON arguments. A command returns the reply value or throws CommandError to
 * refuse, and answer_command turns either into the reply. Event commands go through the shell's
 * subscriptions and emit callbacks, and open_url checks the access policy before opening. The app
 * queries are copied into the table under "plugin:app|" keys.
 */
#include "platform/page/shell_commands.hpp"

#include "platform/page/access_check.hpp"
#include "platform/app_queries.hpp"

namespace wendra::platform {

namespace {

// The link the program was started with arrived before any page listened: it goes to the first
// listener of the deep-link event, right after its subscription is answered.
Json listen(ShellAccess& shell, const Json& args) {
  std::string event = text_arg(args, "event");
  long id = subscribe(shell.subscriptions, shell.caller, event);
  if (auto start_link = take_start_link(shell.links, event)) {
    // Copies of emit_to and the caller's label go into the task, because the ShellAccess lives
    // only for this call and is gone when the task runs.
    auto emit_to = shell.emit_to;
    shell.later([emit_to, caller = shell.caller, payload = *start_link] { emit_to(caller, deep_link_event, payload); });
  }
  return id;
}

Json unlisten(ShellAccess& shell, const Json& args) {
  // eventId must be an integer: a fractional or text id is refused, not converted.
  if (!args.is_object() || !args.contains("eventId") || !args["eventId"].is_number_integer()) {
    throw CommandError{"missing number argument eventId"};
  }
  unsubscribe(shell.subscriptions, args["eventId"].get<long>());
  return nullptr;
}

Json emit(ShellAccess& shell, const Json& args) {
  shell.emit_to_all(text_arg(args, "event"), args.value("payload", Json()));
  return nullptr;
}

Json emit_to(ShellAccess& shell, const Json& args) {
  std::string event = text_arg(args, "event");
  Json payload = args.value("payload", Json());
  Json target = args.value("target", Json());
  std::string label;
  if (target.is_string()) label = target.get<std::string>();
  else if (target.is_object() && target.contains("label") && target["label"].is_string()) label = target["label"];
  // An empty label sends to every page instead of to none. It comes from a missing or malformed
  // target, or from an empty string.
  if (label.empty()) shell.emit_to_all(event, payload);
  else shell.emit_to(label, event, payload);
  return nullptr;
}

Json open_url(ShellAccess& shell, const Json& args) {
  std::string url = text_arg(args, "url");
  // The policy's refusal text reaches the page as is. The shell's opener runs only after the check
  // passes.
  if (auto allowed = check_opener_url(shell.context.access_policy, url); !allowed) throw CommandError{allowed.error()};
  if (!shell.open_url(url)) throw CommandError{"Failed to open url " + url};
  return nullptr;
}

Json get_current_links(ShellAccess& shell, const Json&) { return current_links(shell.links); }

}  // namespace

std::string text_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) {
    throw CommandError{std::string("missing text argument ") + name};
  }
  return args[name].get<std::string>();
}

void answer_command(const std::string& key, const std::function<Json()>& run, const Reply& reply) {
  try {
    // A CommandError's text goes to the page unchanged. Another std::exception gets the key in
    // front, as "plugin:opener|open_url: <what>". Anything not derived from std::exception is not
    // caught here.
    reply.resolve(run());
  } catch (const CommandError& error) {
    reply.reject(error.what());
  } catch (const std::exception& error) {
    reply.reject(key + ": " + error.what());
  }
}

const std::map<std::string, ShellCommand>& shell_commands() {
  // Built once on the first call: concurrent first calls wait for that one initialization, and
  // later calls return the same map.
  static const std::map<std::string, ShellCommand> table = [] {
    std::map<std::string, ShellCommand> t;
    t["plugin:event|listen"] = listen;
    t["plugin:event|unlisten"] = unlisten;
    t["plugin:event|emit"] = emit;
    t["plugin:event|emit_to"] = emit_to;
    t["plugin:opener|open_url"] = open_url;
    t["plugin:deep-link|get_current"] = get_current_links;
    // Named copies: a lambda captures no structured binding in every compiler the tree is read with.
    for (const auto& entry : app_queries()) {
      AppQuery query = entry.second;
      // An app query sees only the shell's context; the page's arguments are ignored.
      t["plugin:app|" + entry.first] = [query](ShellAccess& shell, const Json&) { return query(shell.context); };
    }
    return t;
  }();
  return table;
}

}  // namespace wendra::platform
