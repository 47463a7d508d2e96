#pragma once
// The platform commands every shell carries out alike: events between pages, the URL opener, the
// deep-link query, the application's identity and the window requests. The window and web-view
// queries are in window_queries.hpp.
#include <functional>
#include <map>
#include <string>

#include "platform/page/access_check.hpp"
#include "platform/app_context.hpp"
#include "platform/command_error.hpp"
#include "platform/deep_links.hpp"
#include "platform/page/page_subscriptions.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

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
  // The links of the program's URL scheme the shell holds.
  DeepLinks& links;
  // Runs a task on the main thread after the current call has been answered.
  std::function<void(std::function<void()>)> later;
};

using ShellCommand = std::function<Json(ShellAccess& shell, const Json& args)>;

// By platform command key ("plugin:event|listen" ...).
const std::map<std::string, ShellCommand>& shell_commands();

// The text argument `name`, or a CommandError.
std::string text_arg(const Json& args, const char* name);

// Answers `reply` with what `run` gives, or with the refusal its CommandError (or another
// exception) carries.
void answer_command(const std::string& key, const std::function<Json()>& run, const Reply& reply);

// What the shared commands reach of a shell whose state has `context`, `subscriptions`,
// `deep_links` and `options.open_url` (a test's stand-in for `open_default`), and which has
// find_page_window, emit_to_page, emit_to_every_page and post_task over it.
template <class State, class Page>
ShellAccess shell_access_of(State& state, Page& caller, bool (*open_default)(const std::string& url)) {
  State* shell = &state;
  return ShellAccess{
      .context = *state.context,
      .subscriptions = state.subscriptions,
      .caller = caller.label,
      .emit_to_all = [shell](const std::string& event,
                             const Json& payload) { emit_to_every_page(*shell, event, payload); },
      .emit_to =
          [shell](const std::string& label, const std::string& event, const Json& payload) {
            if (auto* page = find_page_window(*shell, label)) emit_to_page(*page, event, payload);
          },
      .open_url =
          [shell, open_default](const std::string& url) {
            auto& launch = shell->options.open_url;
            return launch ? launch(url) : open_default(url);
          },
      .links = state.deep_links,
      .later = [shell](std::function<void()> task) { (void)post_task(*shell, std::move(task)); },
  };
}

// The window a window command is about (the one the access check looked at): the window named by
// its `label` argument, else the caller.
template <class State, class Page>
Page& target_window_of(State& state, Page& caller, const Json& args) {
  std::string label = window_command_target(caller.label, args);
  auto* page = find_page_window(state, label);
  if (!page || !page->window) throw CommandError{"window not found: " + label};
  return *page;
}

// Queries of a window or its view by name, put into a shell's table as "plugin:<module>|<name>"
// over the target window.
template <class Table, class Queries>
void add_window_queries(Table& table, const std::string& module, const Queries& queries) {
  for (const auto& entry : queries) {
    auto query = entry.second;
    table["plugin:" + module + "|" + entry.first] = [query](auto& state, auto& caller, const Json& args) {
      return query(state, target_window_of(state, caller, args), args);
    };
  }
}

// The window requests a page may make, over the shell's show_page_window and focus_page_window of
// the target window.
template <class Table>
void add_window_requests(Table& table) {
  table["plugin:window|show"] = [](auto& state, auto& caller, const Json& args) {
    show_page_window(state, target_window_of(state, caller, args).label);
    return Json(nullptr);
  };
  table["plugin:window|set_focus"] = [](auto& state, auto& caller, const Json& args) {
    focus_page_window(state, target_window_of(state, caller, args).label);
    return Json(nullptr);
  };
}

// Puts the shared commands into a shell's table of commands over (state, calling page, args).
template <class Table, class MakeAccess>
void add_shell_commands(Table& table, MakeAccess make_access) {
  for (const auto& entry : shell_commands()) {
    ShellCommand command = entry.second;
    table[entry.first] = [command, make_access](auto& state, auto& caller, const Json& args) {
      ShellAccess access = make_access(state, caller);
      return command(access, args);
    };
  }
}

// A shell's platform commands over (its state, the calling window, the arguments), by key.
template <class State, class Page>
using PlatformCommands = std::map<std::string, std::function<Json(State&, Page&, const Json&)>>;

// The platform commands every shell carries out: the shared commands (the URL opener falling back
// on `open_default`), the window requests, and the window and web-view queries of the shell's
// tables (made where the shell's query functions are seen: window_queries.cpp).
template <class State, class Page, class Queries>
PlatformCommands<State, Page> common_platform_commands(bool (*open_default)(const std::string& url),
                                                       const Queries& window_queries, const Queries& webview_queries) {
  PlatformCommands<State, Page> table;
  add_shell_commands(
      table, [open_default](State& state, Page& caller) { return shell_access_of(state, caller, open_default); });
  add_window_requests(table);
  add_window_queries(table, "window", window_queries);
  add_window_queries(table, "webview", webview_queries);
  return table;
}

// Carries out `key` from the shell's table and answers `reply`; a key the table lacks (granted,
// but not carried out by this shell) is refused as such.
template <class State, class Page>
void run_from_table(const PlatformCommands<State, Page>& table, State& state, Page& page, const std::string& key,
                    const Json& args, const Reply& reply) {
  auto found = table.find(key);
  if (found == table.end()) return reply.reject(key + " is not supported by this shell");
  answer_command(
      key, [&] { return found->second(state, page, args); }, reply);
}

}  // namespace wendra::platform
