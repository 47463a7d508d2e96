// A StatusNotifierWatcher and host for the tests: owns org.kde.StatusNotifierWatcher on the
// session bus, prints "registered <service>" for each item, and drives the last item by
// commands on standard input, one a line:
//   activate X Y | context-menu X Y  -> calls the method, prints "called <method>"
//   tooltip                          -> prints "tooltip <title>" of the item's ToolTip
//   pixmap                           -> prints "pixmap <width>x<height>" of its first IconPixmap
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Introspection data for the one interface exported at /StatusNotifierWatcher; main registers
// node->interfaces[0], so this interface must stay the first in the node.
constexpr const char* watcher_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)xml";

// The session connection, set in main before the loop runs; item_property and on_command make
// their synchronous calls on it.
GDBusConnection* bus = nullptr;
// item_name and item_path address the last registered item, which every command drives; registered
// keeps the service string exactly as the item sent it, for RegisteredStatusNotifierItems.
std::string item_name, item_path = "/StatusNotifierItem", registered;

// Flushes after each line so a test reading through a pipe sees it at once and not only when the
// buffer fills.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Each call gets an empty reply; only RegisterStatusNotifierItem changes state, and
// RegisterStatusNotifierHost is just acknowledged.
void call_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    // "&s" borrows the string from parameters, so it is copied into std::string before the call
    // returns.
    g_variant_get(parameters, "(&s)", &service);
    registered = service;
    // An item may register an object path instead of a bus name: ":1.5" sending "/org/x/Item"
    // gives item_name ":1.5" and item_path "/org/x/Item", while "org.kde.StatusNotifierItem-42-1"
    // keeps the default path. A second registration replaces the first.
    if (service[0] == '/') {
      item_name = sender;
      item_path = service;
    } else {
      item_name = service;
      item_path = "/StatusNotifierItem";
    }
    say("registered " + registered);
  }
  // A null value answers with an empty tuple.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The item list has at most one entry, and length 0 while nothing has registered, so an empty name
// is never reported; an unknown property returns nullptr.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                       gpointer) {
  std::string property(name);
  if (property == "RegisteredStatusNotifierItems") {
    const gchar* items[] = {registered.c_str(), nullptr};
    return g_variant_new_strv(items, registered.empty() ? 0 : 1);
  }
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  return nullptr;
}

// Reads one item property through org.freedesktop.DBus.Properties.Get with a 3 s timeout and
// unwraps the variant; the caller owns the result, which is nullptr when the call fails.
GVariant* item_property(const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, item_name.c_str(), item_path.c_str(),
                                                "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", "org.kde.StatusNotifierItem", name),
                                                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// One line per wakeup; a line without X and Y leaves both 0, and an unknown command prints
// nothing. Returning G_SOURCE_CONTINUE keeps the watch.
gboolean on_command(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* text = nullptr;
  // G_IO_HUP also wakes this watch; the read then reports end of file and the process ends with 0.
  if (g_io_channel_read_line(channel, &text, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    std::exit(0);  // the test closed our input
  }
  std::istringstream line(text);
  g_free(text);
  std::string command;
  int x = 0, y = 0;
  line >> command >> x >> y;
  if (command == "activate" || command == "context-menu") {
    const char* method = command == "activate" ? "Activate" : "ContextMenu";
    // No reply type is demanded, so any reply counts; a failure prints "failed <method>", so the
    // test always gets an answer line.
    GVariant* reply = g_dbus_connection_call_sync(bus, item_name.c_str(), item_path.c_str(),
                                                  "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", x, y),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    say(std::string(reply ? "called " : "failed ") + method);
    if (reply) g_variant_unref(reply);
  } else if (command == "tooltip") {
    GVariant* tooltip = item_property("ToolTip");
    const gchar* title = "";
    // ToolTip has signature (sa(iiay)ss), so child 2 is the title; the title stays "" when the
    // property cannot be read.
    if (tooltip) g_variant_get_child(tooltip, 2, "&s", &title);
    say(std::string("tooltip ") + title);
    if (tooltip) g_variant_unref(tooltip);
  } else if (command == "pixmap") {
    // IconPixmap is a(iiay); only the first entry's width and height are printed, and 0x0 when it
    // is missing or empty.
    GVariant* pixmaps = item_property("IconPixmap");
    int width = 0, height = 0;
    if (pixmaps && g_variant_n_children(pixmaps) > 0) {
      GVariant* first = g_variant_get_child_value(pixmaps, 0);
      g_variant_get_child(first, 0, "i", &width);
      g_variant_get_child(first, 1, "i", &height);
      g_variant_unref(first);
    }
    say("pixmap " + std::to_string(width) + "x" + std::to_string(height));
    if (pixmaps) g_variant_unref(pixmaps);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

// Connects, exports the object, then asks for the name, so "watching" appears only once calls to
// the watcher can be served; ends with 1 when there is no session bus.
int main() {
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return 1;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
  // Static because GDBus keeps the pointer while the object is registered; no setter, as every
  // property is read-only.
  static const GDBusInterfaceVTable vtable = {call_method, get_property, nullptr, {}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) { say("watching"); }, nullptr, nullptr, nullptr);
  // Descriptor 0 is standard input, where the test writes commands.
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_command, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
