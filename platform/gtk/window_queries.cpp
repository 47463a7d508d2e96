// What a page may ask about its window and web view. Sizes and positions are physical pixels.
#include "platform/gtk/platform_queries.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

int scale_of(PageWindow& page) { return gtk_widget_get_scale_factor(page.window); }

Json size_json(int width, int height, int scale) { return Json{{"width", width * scale}, {"height", height * scale}}; }
Json point_json(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Json{{"name", model ? Json(model) : Json()},
              {"position", point_json(area.x, area.y, scale)},
              {"size", size_json(area.width, area.height, scale)},
              {"scaleFactor", scale},
              {"workArea", Json{{"position", point_json(work.x, work.y, scale)},
                                {"size", size_json(work.width, work.height, scale)}}}};
}

GdkMonitor* primary(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

GdkWindowState window_state(PageWindow& page) {
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

Json title(ShellState&, PageWindow& page, const Json&) {
  const char* text = gtk_window_get_title(GTK_WINDOW(page.window));
  return text ? text : "";
}

Json inner_size(ShellState&, PageWindow& page, const Json&) {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(page.window), &width, &height);
  return size_json(width, height, scale_of(page));
}

Json outer_size(ShellState& state, PageWindow& page, const Json& args) {
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  if (!gdk || !gtk_widget_get_visible(page.window)) return inner_size(state, page, args);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return size_json(frame.width, frame.height, scale_of(page));
}

Json inner_position(ShellState&, PageWindow& page, const Json&) {
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  int x = 0, y = 0;
  if (gdk) gdk_window_get_origin(gdk, &x, &y);
  return point_json(x, y, scale_of(page));
}

Json outer_position(ShellState&, PageWindow& page, const Json&) {
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  GdkRectangle frame{0, 0, 0, 0};
  if (gdk) gdk_window_get_frame_extents(gdk, &frame);
  return point_json(frame.x, frame.y, scale_of(page));
}

Json is_visible(ShellState&, PageWindow& page, const Json&) { return bool(gtk_widget_get_visible(page.window)); }
Json is_focused(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_window_is_active(GTK_WINDOW(page.window)));
}
Json is_decorated(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_window_get_decorated(GTK_WINDOW(page.window)));
}
Json is_resizable(ShellState&, PageWindow& page, const Json&) { return page.config.resizable; }
Json is_maximized(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_window_is_maximized(GTK_WINDOW(page.window)));
}
Json is_minimized(ShellState&, PageWindow& page, const Json&) {
  return (window_state(page) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}
Json is_fullscreen(ShellState&, PageWindow& page, const Json&) {
  return (window_state(page) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}
Json is_always_on_top(ShellState&, PageWindow& page, const Json&) { return page.config.always_on_top; }
Json is_closable(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_window_get_deletable(GTK_WINDOW(page.window)));
}
Json is_maximizable(ShellState&, PageWindow& page, const Json&) {
  return page.config.maximizable && page.config.resizable;
}
Json is_minimizable(ShellState&, PageWindow& page, const Json&) { return page.config.minimizable; }
Json is_enabled(ShellState&, PageWindow& page, const Json&) { return bool(gtk_widget_is_sensitive(page.window)); }
Json scale_factor(ShellState&, PageWindow& page, const Json&) { return scale_of(page); }

Json theme(ShellState&, PageWindow&, const Json&) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  bool dark = prefer_dark || (name && g_strrstr(name, "dark")) || (name && g_strrstr(name, "Dark"));
  g_free(name);
  return dark ? "dark" : "light";
}

Json cursor_position(ShellState&, PageWindow& page, const Json&) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  int x = 0, y = 0;
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
    gdk_device_get_position(pointer, nullptr, &x, &y);
  return point_json(x, y, scale_of(page));
}

Json current_monitor(ShellState&, PageWindow& page, const Json&) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : primary(display));
}

Json primary_monitor(ShellState&, PageWindow&, const Json&) { return monitor_json(primary(gdk_display_get_default())); }

Json available_monitors(ShellState&, PageWindow&, const Json&) {
  GdkDisplay* display = gdk_display_get_default();
  Json monitors = Json::array();
  for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, index)));
  }
  return monitors;
}

Json monitor_from_point(ShellState&, PageWindow& page, const Json& args) {
  int scale = scale_of(page);
  int x = args.value("x", 0.0) / scale, y = args.value("y", 0.0) / scale;
  return monitor_json(gdk_display_get_monitor_at_point(gdk_display_get_default(), x, y));
}

Json get_all_windows(ShellState& state, PageWindow&, const Json&) { return Json(state.window_order); }

Json toggle_maximize(ShellState&, PageWindow& page, const Json&) {
  if (!page.config.maximizable || !page.config.resizable) return nullptr;
  GtkWindow* window = GTK_WINDOW(page.window);
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
  return nullptr;
}

Json all_webviews(ShellState& state, PageWindow&, const Json&) {
  Json views = Json::array();
  for (const auto& label : state.window_order) views.push_back(Json{{"label", label}, {"windowLabel", label}});
  return views;
}

Json webview_position(ShellState&, PageWindow&, const Json&) { return Json{{"x", 0}, {"y", 0}}; }

Json webview_size(ShellState&, PageWindow& page, const Json&) {
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(page.view), &area);
  if (!gtk_widget_get_realized(GTK_WIDGET(page.view)))
    gtk_window_get_size(GTK_WINDOW(page.window), &area.width, &area.height);
  return size_json(area.width, area.height, scale_of(page));
}

}  // namespace

const std::map<std::string, WindowQuery>& window_queries() {
  static const std::map<std::string, WindowQuery> table = {
      {"available_monitors", available_monitors},
      {"current_monitor", current_monitor},
      {"cursor_position", cursor_position},
      {"get_all_windows", get_all_windows},
      {"inner_position", inner_position},
      {"inner_size", inner_size},
      {"internal_toggle_maximize", toggle_maximize},
      {"is_always_on_top", is_always_on_top},
      {"is_closable", is_closable},
      {"is_decorated", is_decorated},
      {"is_enabled", is_enabled},
      {"is_focused", is_focused},
      {"is_fullscreen", is_fullscreen},
      {"is_maximizable", is_maximizable},
      {"is_maximized", is_maximized},
      {"is_minimizable", is_minimizable},
      {"is_minimized", is_minimized},
      {"is_resizable", is_resizable},
      {"is_visible", is_visible},
      {"monitor_from_point", monitor_from_point},
      {"outer_position", outer_position},
      {"outer_size", outer_size},
      {"primary_monitor", primary_monitor},
      {"scale_factor", scale_factor},
      {"theme", theme},
      {"title", title},
  };
  return table;
}

const std::map<std::string, WindowQuery>& webview_queries() {
  static const std::map<std::string, WindowQuery> table = {
      {"get_all_webviews", all_webviews}, {"webview_position", webview_position}, {"webview_size", webview_size}};
  return table;
}

}  // namespace wendra::platform::gtk
