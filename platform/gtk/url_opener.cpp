// Opens an address with the desktop's default handler (the browser for web addresses).
#include <gio/gio.h>

#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

bool open_with_default_handler(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return true;
  g_clear_error(&error);
  // Without a registered handler GIO gives up; xdg-open knows more desktops. No shell involved.
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  gboolean started =
      g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                    nullptr, nullptr, &error);
  g_clear_error(&error);
  return started;
}

}  // namespace wendra::platform::gtk
