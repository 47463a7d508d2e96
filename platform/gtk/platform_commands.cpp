// The shell's own platform commands that a page may call (after the access check).
#include <filesystem>
#include <map>

#include "platform/gtk/platform_queries.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

using Command = std::function<Json(ShellState&, PageWindow&, const Json&)>;

ShellAccess shell_access(ShellState& state, PageWindow& caller) {
  ShellState* shell = &state;
  return shell_access_of(state, caller, open_with_default_handler, [shell]() -> Json {
    std::lock_guard guard(shell->mutex);
    if (!shell->current_links) return nullptr;
    return Json(*shell->current_links);
  });
}

// The shared listen, and the link the program was started with: it arrived before any page
// listened, so it goes to the first listener of the deep-link event, right after its subscription
// is answered.
Json listen(ShellState& state, PageWindow& page, const Json& args) {
  ShellAccess access = shell_access(state, page);
  Json id = shell_commands().at("plugin:event|listen")(access, args);
  bool deliver_start_link = false;
  {
    std::lock_guard guard(state.mutex);
    if (text_arg(args, "event") == deep_link_event && state.start_link_pending && state.current_links) {
      state.start_link_pending = false;
      deliver_start_link = true;
    }
  }
  if (deliver_start_link) {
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

Json show(ShellState& state, PageWindow& caller, const Json& args) {
  show_page_window(state, target_window_of(state, caller, args).label);
  return nullptr;
}

Json set_focus(ShellState& state, PageWindow& caller, const Json& args) {
  focus_page_window(state, target_window_of(state, caller, args).label);
  return nullptr;
}

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = [] {
    std::map<std::string, Command> t;
    add_shell_commands(t, shell_access);
    t["plugin:event|listen"] = listen;
    t["plugin:window|show"] = show;
    t["plugin:window|set_focus"] = set_focus;
    add_window_queries(t, "window", window_queries());
    add_window_queries(t, "webview", webview_queries());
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
  answer_command(
      key, [&] { return found->second(state, page, args); }, reply);
}

}  // namespace wendra::platform::gtk
