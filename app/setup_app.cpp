/*
 * Runs once when the shell sets up. It builds a tray icon with Settings and Quit items, registers
 * the capture shortcut, and starts the update check as a background task. The menu and tray
 * handlers then either quit the app or show and focus the main window.
 */
#include "app/setup_app.hpp"

#include "app/update_check.hpp"
#include "platform/shell.hpp"
#include "platform/threads.hpp"
#include "platform/tray.hpp"
#include "state/capture_shortcut.hpp"

namespace wendra {

namespace {
void bring_up_main(const platform::AppHandle& app) { (void)platform::show_and_focus_window(app, "main"); }
}  // namespace

Result<Unit> setup_app(const platform::AppHandle& app) {
  auto quit = platform::make_menu_item(app, "quit", "Quit Wendra", true, std::nullopt);
  auto settings = platform::make_menu_item(app, "settings", "Settings", true, std::nullopt);

  platform::TrayIconSettings tray;
  tray.menu = platform::make_menu(app, {settings, quit});
  tray.tooltip = "Wendra";
  tray.show_menu_on_left_click = false;
  tray.on_menu_event = handle_menu_event;
  tray.on_tray_event = handle_tray_event;
  // The context's default icon is used only when a context exists and its icon is non-empty;
  // otherwise the tray's icon fields stay unset.
  if (app.context && !app.context->default_window_icon.empty()) {
    tray.icon_rgba = app.context->default_window_icon;
    tray.icon_width = app.context->default_window_icon_width;
    tray.icon_height = app.context->default_window_icon_height;
  }
  auto tray_built = app.backend->build_tray_icon(std::move(tray));
  // A failed tray build returns its error before the shortcut is registered and before the update
  // check is started.
  if (!tray_built) return tray_built;

  // Another program may hold the combination; the shortcut then never fires, silently.
  (void)app.backend->register_shortcut(capture_shortcut);

  // The lambda captures this copy by value, so the task holds its own handle after setup_app
  // returns.
  platform::AppHandle task_app = app;
  app.backend->spawn_task([task_app] { check_for_update(task_app); });
  return Unit{};
}

void handle_menu_event(const platform::AppHandle& app, const platform::MenuEvent& event) {
  if (event.id == "quit") {
    platform::exit_app(app, 0);
  } else if (event.id == "settings") {
    bring_up_main(app);
  }
}

void handle_tray_event(const platform::AppHandle& app, const platform::TrayEvent& event) {
  if (event.kind == platform::TrayEvent::Kind::click && event.button == platform::MouseButton::left &&
      event.state == platform::MouseButtonState::up) {
    bring_up_main(app);
  }
}

}  // namespace wendra
