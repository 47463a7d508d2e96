#include "platform/tray.hpp"

#include "platform/backend.hpp"

namespace wendra::platform {

MenuItem make_menu_item(const AppHandle&, std::string id, std::string text, bool enabled,
                        std::optional<std::string> accelerator) {
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}
Menu make_menu(const AppHandle&, std::vector<MenuItem> items) { return Menu{std::move(items)}; }
Result<Unit> build_tray_icon(const AppHandle& app, TrayIconSettings settings) {
  return app.backend->build_tray_icon(std::move(settings));
}

}  // namespace wendra::platform
