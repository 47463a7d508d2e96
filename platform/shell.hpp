#pragma once
// The application shell as the program's own code sees it: a builder, the application handle,
// windows by label, events to every page, main-thread tasks, exit and restart.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/app_context.hpp"
#include "platform/backend.hpp"
#include "platform/state.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

Builder make_builder();
void add_plugin(Builder& builder, Plugin plugin);
void set_command_handler(Builder& builder, CommandHandler handler);
void set_setup_hook(Builder& builder, SetupHook hook);

template <class T>
bool register_state(Builder& builder, std::shared_ptr<T> cell) {
  return register_state<T>(*builder.states, std::move(cell));
}
template <class T>
std::shared_ptr<T> lookup_state(const AppHandle& app) {
  if (!app.states) return nullptr;
  return lookup_state<T>(*app.states);
}

// Hands the builder and context to the backend; returns the event loop's exit code.
Result<int> build_and_run(Backend& backend, Builder builder, std::shared_ptr<const AppContext> context);

// Window requests, events to the pages and main-thread tasks answer whether they were taken (as
// do the desktop's window requests, clipboard writes and key injections). The program's own
// callers mostly leave these answers unread on purpose, since nothing they could do would help
// the user; [[nodiscard]] makes each such place say so with a cast to void.
std::optional<Window> find_window(const AppHandle& app, std::string_view label);
[[nodiscard]] bool show_window(const Window& window);
[[nodiscard]] bool hide_window(const Window& window);
[[nodiscard]] bool focus_window(const Window& window);
// Shows the window of `label` and gives it the focus; false when there is no such window.
[[nodiscard]] bool show_and_focus_window(const AppHandle& app, std::string_view label);

[[nodiscard]] bool emit_to_all_pages(const AppHandle& app, std::string_view event, const Json& payload);
[[nodiscard]] bool post_to_main_thread(const AppHandle& app, std::function<void()> task);

void exit_app(const AppHandle& app, int code);
void restart_app(const AppHandle& app);

}  // namespace wendra::platform
