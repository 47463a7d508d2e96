// The tray icon with real hosts under Xvfb: trayer for the XEmbed icon (no watcher on the bus),
// the test watcher for the StatusNotifierItem. A left release is reported as such, the right
// button opens the menu with "Settings" above "Quit Wendra", and choosing an item reports its id.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gtk/desktop_services.hpp"
#include "tests/desktop/services_test_support.hpp"

namespace wendra::desktop_test {
namespace {

namespace gtk_services = platform::gtk;

struct Recorded {
  std::vector<platform::TrayEvent> tray;
  std::vector<std::string> menu;
};

platform::TrayIconSettings settings_recording(Recorded& recorded) {
  platform::TrayIconSettings settings;
  settings.menu.items = {{"settings", "Settings", true, std::nullopt}, {"quit", "Quit Wendra", true, std::nullopt}};
  settings.tooltip = "Wendra";
  settings.show_menu_on_left_click = false;
  settings.on_menu_event = [&recorded](const platform::AppHandle&, const platform::MenuEvent& event) {
    recorded.menu.push_back(event.id);
  };
  settings.on_tray_event = [&recorded](const platform::AppHandle&, const platform::TrayEvent& event) {
    recorded.tray.push_back(event);
  };
  settings.icon_rgba = std::vector<std::uint8_t>(32 * 32 * 4, 0x80);
  settings.icon_width = settings.icon_height = 32;
  return settings;
}

bool has(const Recorded& recorded, platform::MouseButton button, platform::MouseButtonState state) {
  for (const auto& event : recorded.tray) {
    if (event.kind == platform::TrayEvent::Kind::click && event.button == button && event.state == state) return true;
  }
  return false;
}

// The open tray menu of this process, or nullptr.
GtkWidget* open_menu() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at; at = at->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) found = child;
  }
  g_list_free(toplevels);
  return found;
}

std::vector<std::string> labels_of(GtkWidget* menu) {
  std::vector<std::string> labels;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* at = items; at; at = at->next) labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(at->data)));
  g_list_free(items);
  return labels;
}

// Clicks the menu item with `label` as the user would, with the pointer.
void click_item(GtkWidget* menu, const std::string& label) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* at = items; at; at = at->next) {
    GtkWidget* item = GTK_WIDGET(at->data);
    if (label != gtk_menu_item_get_label(GTK_MENU_ITEM(item))) continue;
    GtkAllocation area;
    gtk_widget_get_allocation(item, &area);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
    x += area.x + area.width / 2;
    y += area.y + area.height / 2;
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    pump_for(100ms);
    xdotool({"click", "1"});
  }
  g_list_free(items);
}

void choose_quit_from_open_menu(Recorded& recorded) {
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(pump_until([&] { return (menu = open_menu()) != nullptr; }, 5s)) << "the menu did not open";
  EXPECT_EQ(labels_of(menu), (std::vector<std::string>{"Settings", "Quit Wendra"}));
  pump_for(200ms);
  click_item(menu, "Quit Wendra");
  EXPECT_TRUE(pump_until([&] { return !recorded.menu.empty(); }, 5s));
  EXPECT_EQ(recorded.menu, std::vector<std::string>{"quit"});
}

// The XEmbed icon inside trayer: the icon sits at the left end of trayer's bar at the top.
TEST(Tray, StatusIconInTrayer) {
  Child host = spawn({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "64",
                      "--heighttype", "pixel", "--height", "32", "--SetDockType", "false"},
                     no_bus_environment());
  pump_for(500ms);
  static Recorded recorded;
  ASSERT_TRUE(gtk_services::install_tray_icon(settings_recording(recorded), platform::AppHandle{}).ok());
  pump_for(1000ms);

  xdotool({"mousemove", "16", "16"});
  pump_for(100ms);
  xdotool({"click", "1"});
  EXPECT_TRUE(
      pump_until([&] { return has(recorded, platform::MouseButton::left, platform::MouseButtonState::up); }, 5s));
  EXPECT_EQ(open_menu(), nullptr) << "a left click opened the menu";

  xdotool({"click", "3"});
  choose_quit_from_open_menu(recorded);
}

// The StatusNotifierItem, hosted by the test watcher (this binary runs with a session bus).
TEST(Tray, StatusNotifierItemWithAWatcher) {
  Child watcher = spawn({SNI_WATCHER}, {}, true, true);
  ASSERT_TRUE(wait_for_line(watcher, "watching", 5s));
  static Recorded recorded;
  ASSERT_TRUE(gtk_services::install_tray_icon(settings_recording(recorded), platform::AppHandle{}).ok());

  auto watcher_says = [&](const std::string& needle) {
    std::optional<std::string> seen;
    pump_until(
        [&] {
          while (auto line = read_line(watcher, 0ms)) {
            if (line->find(needle) != std::string::npos) seen = line;
          }
          return seen.has_value();
        },
        5s);
    return seen;
  };
  auto registered = watcher_says("registered ");
  ASSERT_TRUE(registered);
  EXPECT_EQ(*registered, "registered org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1");

  send_line(watcher, "tooltip");
  EXPECT_EQ(watcher_says("tooltip"), "tooltip Wendra");
  send_line(watcher, "pixmap");
  EXPECT_EQ(watcher_says("pixmap"), "pixmap 32x32");

  send_line(watcher, "activate 10 10");
  EXPECT_TRUE(watcher_says("called Activate"));
  EXPECT_TRUE(has(recorded, platform::MouseButton::left, platform::MouseButtonState::up));
  EXPECT_EQ(open_menu(), nullptr);

  xdotool({"mousemove", "300", "300"});
  send_line(watcher, "context-menu 300 300");
  EXPECT_TRUE(watcher_says("called ContextMenu"));
  choose_quit_from_open_menu(recorded);
}

}  // namespace
}  // namespace wendra::desktop_test
