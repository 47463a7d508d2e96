// The XEmbed tray icon, for tray hosts that do not watch for StatusNotifierItems.
#include "platform/gtk/tray_parts.hpp"

namespace wendra::platform::gtk {

namespace {

// GDK numbers the buttons 1 left, 2 middle and 3 right. Any other button, such as 8, is reported
// as left.
MouseButton button_of(guint button) {
  if (button == 3) return MouseButton::right;
  if (button == 2) return MouseButton::middle;
  return MouseButton::left;
}

gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto& tray = *static_cast<Tray*>(data);
  // GDK delivers a double click as an extra GDK_2BUTTON_PRESS after the second ordinary press. It
  // is reported as a separate kind, on top of the two clicks.
  if (event->type == GDK_2BUTTON_PRESS) {
    report_tray_event(tray, TrayEvent::Kind::double_click, button_of(event->button), MouseButtonState::down);
  } else if (event->type == GDK_BUTTON_PRESS) {
    report_tray_event(tray, TrayEvent::Kind::click, button_of(event->button), MouseButtonState::down);
    // Only the left button opens the menu here; the right button's menu comes through popup-menu.
    if (event->button == 1 && tray.settings.show_menu_on_left_click) open_tray_menu(tray, event->button, event->time);
  }
  return FALSE;  // lets "popup-menu" follow a right press
}

gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  // Every release counts as a click going up, including the releases of a double click.
  report_tray_event(*static_cast<Tray*>(data), TrayEvent::Kind::click, button_of(event->button), MouseButtonState::up);
  return FALSE;
}

void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer data) {
  open_tray_menu(*static_cast<Tray*>(data), button, time);
}

}  // namespace

void start_status_icon(Tray& tray) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  tray.status_icon = GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(tray.icon.get()));
  GtkStatusIcon* icon = tray.status_icon.get();
  gtk_status_icon_set_tooltip_text(icon, tray.settings.tooltip.c_str());
  gtk_status_icon_set_title(icon, tray.settings.tooltip.c_str());
  gtk_status_icon_set_name(icon, "wendra");
  gtk_status_icon_set_visible(icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  tray.connections.push_back(SignalConnection::connect(icon, "button-press-event", G_CALLBACK(on_press), &tray));
  tray.connections.push_back(SignalConnection::connect(icon, "button-release-event", G_CALLBACK(on_release), &tray));
  tray.connections.push_back(SignalConnection::connect(icon, "popup-menu", G_CALLBACK(on_popup_menu), &tray));
  // A left click also emits "activate"; the release above is what counts, so it is not connected.
}

}  // namespace wendra::platform::gtk
