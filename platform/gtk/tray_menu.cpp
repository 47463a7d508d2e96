/*
 * Builds the tray icon's GTK menu and opens it, turns menu activations and tray clicks into calls
 * to the settings' callbacks, and makes the 32 x 32 icon image. Both tray icon kinds call these
 * helpers with the one Tray record, and the menu handlers keep pointers to that record.
 */
#include <cstring>
#include <string>

#include "platform/gtk/tray_parts.hpp"

namespace wendra::platform::gtk {

namespace {

// Data for one entry's activate handler. One is allocated per menu entry, and free_activation
// deletes it when that signal connection is destroyed.
struct ItemActivation {
  Tray* tray;
  std::string id;
};

// The callback is looked up at click time, so an empty on_menu_event drops the activation.
void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<ItemActivation*>(data);
  if (activation->tray->settings.on_menu_event)
    activation->tray->settings.on_menu_event(activation->tray->app, MenuEvent{activation->id});
}

void free_activation(gpointer data, GClosure*) { delete static_cast<ItemActivation*>(data); }

}  // namespace

GtkWidget* build_tray_menu(Tray& tray) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuItem& item : tray.settings.menu.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    // A disabled item is still built, but shown greyed out.
    gtk_widget_set_sensitive(entry, item.enabled);
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_item_activate), new ItemActivation{&tray, item.id},
                          free_activation, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  return menu;
}

// A zero time is replaced by the time of the event GTK is handling now. D-Bus requests pass zero.
void open_tray_menu(Tray& tray, guint button, guint32 time) {
  // The deprecated call takes a plain button and time; the newer ones insist on a trigger event,
  // which a D-Bus request does not have.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(GTK_MENU(tray.menu), nullptr, nullptr, nullptr, nullptr, button,
                 time ? time : gtk_get_current_event_time());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void report_tray_event(Tray& tray, TrayEvent::Kind kind, MouseButton button, MouseButtonState state) {
  if (tray.settings.on_tray_event) tray.settings.on_tray_event(tray.app, TrayEvent{kind, button, state});
}

GObjectPtr<GdkPixbuf> tray_image(const TrayIconSettings& settings) {
  const unsigned side = 32;
  // The configured image is used only if its buffer holds at least width x height x 4 bytes (a 16
  // x 16 image needs 1024). A shorter buffer gets the plain image.
  if (settings.icon_rgba && settings.icon_width > 0 && settings.icon_height > 0 &&
      settings.icon_rgba->size() >= std::size_t(settings.icon_width) * settings.icon_height * 4) {
    auto given = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, settings.icon_width, settings.icon_height));
    int stride = gdk_pixbuf_get_rowstride(given.get());
    guchar* pixels = gdk_pixbuf_get_pixels(given.get());
    // The image is copied row by row because a pixbuf row may be padded past width x 4 bytes.
    for (unsigned row = 0; row < settings.icon_height; ++row) {
      std::memcpy(pixels + row * stride, settings.icon_rgba->data() + std::size_t(row) * settings.icon_width * 4,
                  settings.icon_width * 4);
    }
    if (settings.icon_width == side && settings.icon_height == side) return given;
    // Other sizes are scaled to 32 x 32 with bilinear filtering, whatever the aspect ratio.
    return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(given.get(), side, side, GDK_INTERP_BILINEAR));
  }
  auto plain = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side));
  // The fallback fills every pixel with one fixed colour.
  gdk_pixbuf_fill(plain.get(), 0x4f46e5ff);
  return plain;
}

}  // namespace wendra::platform::gtk
