/*
 * Only moves the arguments into plain aggregates; the AppHandle is accepted but never read, and
 * nothing here can fail.
 */
#include "platform/tray.hpp"

namespace wendra::platform {

MenuItem make_menu_item(const AppHandle&, std::string id, std::string text, bool enabled,
                        std::optional<std::string> accelerator) {
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}
Menu make_menu(const AppHandle&, std::vector<MenuItem> items) { return Menu{std::move(items)}; }

}  // namespace wendra::platform
