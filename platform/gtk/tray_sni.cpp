// A StatusNotifierItem of our own on the session bus: the host's left click calls Activate (a
// left click, released), its right click ContextMenu (our GTK menu at the pointer). The item
// registers with org.kde.StatusNotifierWatcher, and again whenever a watcher appears anew.
#include <unistd.h>

#include <string>

#include "platform/gtk/tray_parts.hpp"

namespace wendra::platform::gtk {

namespace {

// The only object path exported; start_status_notifier_item registers the item here.
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// Parsed at start. Only its first interface is registered, so get_property and call_method answer
// for the names listed in it.
constexpr const char* item_interface_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// User data shared by the property handler, the method handler and the watcher callback. bus_name
// is the well-known name this process asks for and reports to the watcher.
struct Item {
  Tray* tray;
  std::string bus_name;
};

// Pixels as the protocol wants them: ARGB32 in network byte order.
GVariant* icon_pixmaps(GdkPixbuf* image) {
  // The pixbuf's own layout is read, so a three-channel image also works and gets a fully opaque
  // alpha.
  int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
  const guchar* pixels = gdk_pixbuf_get_pixels(image);
  std::string argb;
  argb.reserve(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The stride, not width x channels, locates a row, because rows may be padded.
      const guchar* p = pixels + y * stride + x * channels;
      // Each pixel goes out as A, R, G, B bytes. For example, RGBA bytes 10 20 30 40 become 40 10
      // 20 30.
      argb.push_back(static_cast<char>(channels == 4 ? p[3] : 0xff));
      argb.append({static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])});
    }
  }
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // A single pixmap is offered, at the tray image's size, which tray_image always makes 32 x 32.
  g_variant_builder_add_value(
      &list, g_variant_new("(ii@ay)", width, height,
                           g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1)));
  return g_variant_builder_end(&list);
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                       gpointer data) {
  // Values are built on every read. Hosts therefore see the current tooltip and icon whenever they
  // read again.
  auto& item = *static_cast<Item*>(data);
  const std::string& tooltip = item.tray->settings.tooltip;
  std::string property(name);
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string("wendra");
  // Title and the ToolTip's text both come from the tooltip setting. The ToolTip carries an empty
  // icon list.
  if (property == "Title") return g_variant_new_string(tooltip.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string("");
  if (property == "IconPixmap") return icon_pixmaps(item.tray->icon.get());
  if (property == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         tooltip.c_str(), "");
  }
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path("/NO_DBUSMENU");
  // Names outside the list above get no value.
  return nullptr;
}

void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer data) {
  // The x and y arguments are ignored; the menu opens at the pointer instead.
  Tray& tray = *static_cast<Item*>(data)->tray;
  std::string name(method);
  // Answer first: the handlers may run a nested loop or end the program.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The host sends one call per click, so each call is reported as a press followed by a release
  // of one button.
  if (name == "Activate") {
    report_tray_event(tray, TrayEvent::Kind::click, MouseButton::left, MouseButtonState::down);
    if (tray.settings.show_menu_on_left_click) open_tray_menu(tray, 0, 0);
    report_tray_event(tray, TrayEvent::Kind::click, MouseButton::left, MouseButtonState::up);
  } else if (name == "ContextMenu") {
    report_tray_event(tray, TrayEvent::Kind::click, MouseButton::right, MouseButtonState::down);
    open_tray_menu(tray, 0, 0);
    report_tray_event(tray, TrayEvent::Kind::click, MouseButton::right, MouseButtonState::up);
  } else if (name == "SecondaryActivate") {
    // SecondaryActivate is reported as a middle click. Scroll is answered but reported to nobody.
    report_tray_event(tray, TrayEvent::Kind::click, MouseButton::middle, MouseButtonState::down);
    report_tray_event(tray, TrayEvent::Kind::click, MouseButton::middle, MouseButtonState::up);
  }
}

void register_with_watcher(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
  auto& item = *static_cast<Item*>(data);
  // No reply callback is given, so the watcher's answer is never examined.
  g_dbus_connection_call(bus, watcher_name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         nullptr, nullptr);
}

}  // namespace

bool start_status_notifier_item(Tray& tray) {
  GDBusConnection* bus = tray.bus.get();
  static const GDBusInterfaceVTable vtable = {call_method, get_property, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_interface_xml, nullptr);
  if (!node) return false;
  // Kept with the tray for the life of the program, as the object it serves.
  auto* item = new Item{&tray, "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"};
  guint registered =
      g_dbus_connection_register_object(bus, item_path, node->interfaces[0], &vtable, item, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  // Zero means the object could not be exported. install_tray_icon then drops the bus and falls
  // back to the XEmbed icon.
  if (registered == 0) {
    delete item;
    return false;
  }
  // The name is requested without callbacks, so the outcome is not reported and the start still
  // counts as a success.
  g_bus_own_name_on_connection(bus, item->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                               nullptr);
  // Registers now (the watcher is there) and again when a restarted watcher comes back.
  g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, register_with_watcher, nullptr, item,
                                 nullptr);
  // Returns true once the object is exported, before the watcher has answered.
  return true;
}

}  // namespace wendra::platform::gtk
