#pragma once
// What the two tray icon kinds share: the menu, the icon image and the way events go out.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/types.hpp"

namespace wendra::platform::gtk {

// Made once and kept for the life of the program, with what it holds.
struct Tray {
  TrayIconSettings settings;
  AppHandle app;
  GtkWidget* menu = nullptr;        // owned by GTK (the menu's own top-level)
  GObjectPtr<GdkPixbuf> icon;       // 32 x 32
  GObjectPtr<GDBusConnection> bus;  // the session bus the StatusNotifierItem is on
  GObjectPtr<GtkStatusIcon> status_icon;
  std::vector<SignalConnection> connections;  // of the status icon, getting this record
};

// The GTK menu of the tray icon's items; activating one reports its id.
GtkWidget* build_tray_menu(Tray& tray);
// Opens the menu at the pointer (`button` and `time` of the event that asked, or 0).
void open_tray_menu(Tray& tray, guint button, guint32 time);
void report_tray_event(Tray& tray, TrayEvent::Kind kind, MouseButton button, MouseButtonState state);
// The configured image, or a plain one when the configuration has none.
GObjectPtr<GdkPixbuf> tray_image(const TrayIconSettings& settings);

// The StatusNotifierItem on the session bus, registered with the watcher; false when that fails.
bool start_status_notifier_item(Tray& tray);
// The XEmbed tray icon (GtkStatusIcon) for hosts without a watcher.
void start_status_icon(Tray& tray);

}  // namespace wendra::platform::gtk
