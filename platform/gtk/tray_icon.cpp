// Chooses the tray icon kind: a StatusNotifierItem when a watcher is on the session bus, the
// XEmbed icon otherwise (no bus, or a host of the older kind).
#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/tray_parts.hpp"

namespace wendra::platform::gtk {

namespace {

bool watcher_present(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

Result<Unit> install_tray_icon(TrayIconSettings settings, AppHandle app) {
  // The icon lives as long as the program.
  auto* tray = new Tray{std::move(settings), std::move(app)};
  tray->icon = tray_image(tray->settings);
  tray->menu = build_tray_menu(*tray);
  tray->bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (tray->bus && watcher_present(tray->bus.get()) && start_status_notifier_item(*tray)) return Unit{};
  tray->bus.reset();
  start_status_icon(*tray);
  return Unit{};
}

}  // namespace wendra::platform::gtk
