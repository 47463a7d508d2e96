// The application shell's operations: thin functions over the backend's public operations.
#include "platform/shell.hpp"

#include "platform/backend.hpp"

namespace wendra::platform {

Builder make_builder() {
  Builder builder;
  // A fresh registry per builder, so register_state works on it before the backend ever sees the
  // builder.
  builder.states = std::make_shared<StateRegistry>();
  return builder;
}

void add_plugin(Builder& builder, Plugin plugin) { builder.plugins.push_back(std::move(plugin)); }
void set_command_handler(Builder& builder, CommandHandler handler) { builder.command_handler = std::move(handler); }
void set_setup_hook(Builder& builder, SetupHook hook) { builder.setup = std::move(hook); }

Result<int> build_and_run(Backend& backend, Builder builder, std::shared_ptr<const AppContext> context) {
  return backend.build_and_run(std::move(builder), std::move(context));
}

std::optional<Window> find_window(const AppHandle& app, std::string_view label) {
  // No backend, or no window with that label, gives nullopt. The Window only records the handle
  // and the label, so later requests go by label.
  if (!app.backend || !app.backend->has_window(label)) return std::nullopt;
  return Window{app, std::string(label)};
}
// Forwards the label to the backend and returns its answer unchanged.
bool show_window(const Window& window) { return window.app.backend->show_window(window.label); }
bool hide_window(const Window& window) { return window.app.backend->hide_window(window.label); }
bool focus_window(const Window& window) { return window.app.backend->focus_window(window.label); }
bool show_and_focus_window(const AppHandle& app, std::string_view label) {
  auto window = find_window(app, label);
  // The show and focus answers are not read: once the window is found, this answers true even if
  // either request was refused.
  if (!window) return false;
  (void)show_window(*window);
  (void)focus_window(*window);
  return true;
}

bool emit_to_all_pages(const AppHandle& app, std::string_view event, const Json& payload) {
  // Without a backend nothing is sent and the answer is false.
  return app.backend && app.backend->emit_to_all_pages(event, payload);
}
bool post_to_main_thread(const AppHandle& app, std::function<void()> task) {
  // Without a backend the task is not queued and the answer is false.
  return app.backend && app.backend->post(std::move(task));
}
void exit_app(const AppHandle& app, int code) { app.backend->exit_app(code); }
void restart_app(const AppHandle& app) { app.backend->restart_app(); }

}  // namespace wendra::platform
