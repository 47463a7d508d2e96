// The shell's own platform commands that a page may call (after the access check).
#include <filesystem>
#include <map>

#include "platform/app_queries.hpp"
#include "platform/gtk/platform_queries.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

using Command = std::function<Json(ShellState&, PageWindow&, const Json&)>;

std::string text_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) {
    throw CommandError{std::string("missing text argument ") + name};
  }
  return args[name].get<std::string>();
}

// The window a window command is about (the one the access check looked at).
PageWindow& target_window(ShellState& state, PageWindow& caller, const Json& args) {
  std::string label = window_command_target(caller.label, args);
  auto* page = find_page_window(state, label);
  if (!page || !page->window) throw CommandError{"window not found: " + label};
  return *page;
}

Json listen(ShellState& state, PageWindow& page, const Json& args) {
  std::string event = text_arg(args, "event");
  long id;
  bool deliver_start_link = false;
  {
    std::lock_guard guard(state.mutex);
    id = state.next_subscription++;
    state.subscriptions[id] = {page.label, event};
    if (event == deep_link_event && state.start_link_pending && state.current_links) {
      state.start_link_pending = false;
      deliver_start_link = true;
    }
  }
  if (deliver_start_link) {
    // The link the program was started with arrived before any page listened: it goes to the
    // first listener, right after its subscription is answered.
    std::string label = page.label;
    ShellState* shell = &state;
    post_task(state, [shell, label] {
      std::optional<std::vector<std::string>> links;
      {
        std::lock_guard guard(shell->mutex);
        links = shell->current_links;
      }
      if (auto* target = find_page_window(*shell, label); target && links) {
        emit_to_page(*target, deep_link_event, Json(*links));
      }
    });
  }
  return id;
}

Json unlisten(ShellState& state, PageWindow&, const Json& args) {
  if (!args.is_object() || !args.contains("eventId") || !args["eventId"].is_number_integer()) {
    throw CommandError{"missing number argument eventId"};
  }
  std::lock_guard guard(state.mutex);
  state.subscriptions.erase(args["eventId"].get<long>());
  return nullptr;
}

Json emit(ShellState& state, PageWindow&, const Json& args) {
  emit_to_every_page(state, text_arg(args, "event"), args.value("payload", Json()));
  return nullptr;
}

Json emit_to(ShellState& state, PageWindow&, const Json& args) {
  std::string event = text_arg(args, "event");
  Json payload = args.value("payload", Json());
  Json target = args.value("target", Json());
  std::string label;
  if (target.is_string()) label = target.get<std::string>();
  else if (target.is_object() && target.contains("label") && target["label"].is_string()) label = target["label"];
  if (label.empty()) {
    emit_to_every_page(state, event, payload);
  } else if (auto* page = find_page_window(state, label)) {
    emit_to_page(*page, event, payload);
  }
  return nullptr;
}

Json open_url(ShellState& state, PageWindow&, const Json& args) {
  std::string url = text_arg(args, "url");
  if (auto allowed = check_opener_url(state.context->access_policy, url); !allowed) throw CommandError{allowed.error()};
  auto& launch = state.options.open_url;
  bool opened = launch ? launch(url) : open_with_default_handler(url);
  if (!opened) throw CommandError{"Failed to open url " + url};
  return nullptr;
}

Json get_current_links(ShellState& state, PageWindow&, const Json&) {
  std::lock_guard guard(state.mutex);
  if (!state.current_links) return nullptr;
  return Json(*state.current_links);
}

Json show(ShellState& state, PageWindow& caller, const Json& args) {
  show_page_window(state, target_window(state, caller, args).label);
  return nullptr;
}

Json set_focus(ShellState& state, PageWindow& caller, const Json& args) {
  focus_page_window(state, target_window(state, caller, args).label);
  return nullptr;
}

// Window and web-view queries over the target window.
Command window_query(Json (*query)(ShellState&, PageWindow&, const Json&)) {
  return [query](ShellState& state, PageWindow& caller, const Json& args) {
    return query(state, target_window(state, caller, args), args);
  };
}

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = [] {
    std::map<std::string, Command> t;
    t["plugin:event|listen"] = listen;
    t["plugin:event|unlisten"] = unlisten;
    t["plugin:event|emit"] = emit;
    t["plugin:event|emit_to"] = emit_to;
    t["plugin:opener|open_url"] = open_url;
    t["plugin:deep-link|get_current"] = get_current_links;
    t["plugin:window|show"] = show;
    t["plugin:window|set_focus"] = set_focus;
    for (const auto& [name, query] : window_queries()) t["plugin:window|" + name] = window_query(query);
    for (const auto& [name, query] : webview_queries()) t["plugin:webview|" + name] = window_query(query);
    for (const auto& [name, query] : app_queries()) {
      t["plugin:app|" + name] = [query](ShellState& state, PageWindow&, const Json&) { return query(*state.context); };
    }
    for (const auto& [name, query] : path_queries()) {
      t["plugin:path|" + name] = [query](ShellState&, PageWindow&, const Json& args) { return query(args); };
    }
    return t;
  }();
  return table;
}

}  // namespace

std::vector<std::string> provided_platform_commands() {
  std::vector<std::string> keys;
  for (const auto& [key, command] : commands()) keys.push_back(key);
  return keys;
}

void run_platform_command(ShellState& state, PageWindow& page, const std::string& key, const Json& args,
                          const Reply& reply) {
  auto found = commands().find(key);
  if (found == commands().end()) {
    reply.reject(key + " is not supported by this shell");
    return;
  }
  try {
    reply.resolve(found->second(state, page, args));
  } catch (const CommandError& error) {
    reply.reject(error.text);
  } catch (const std::exception& error) {
    reply.reject(key + ": " + error.what());
  }
}

}  // namespace wendra::platform::gtk
