// What a page may ask about its window and web view. Sizes and positions are physical pixels.
#include "platform/gtk/platform_queries.hpp"
#include "platform/page/window_queries.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

// This is the factor applied to every size and position below. For example, an 800 x 600 window at
// scale 2 is reported as 1600 x 1200.
int scale_of(PageWindow& page) { return gtk_widget_get_scale_factor(page.window); }

Json size_json(int width, int height, int scale) { return Json{{"width", width * scale}, {"height", height * scale}}; }
Json point_json(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

// A null monitor becomes a JSON null. Geometry is scaled by the monitor's own factor, not the
// window's.
Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  // The work area is the monitor minus the space reserved for panels and docks.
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

// Falls back to monitor 0 when the display names no primary monitor.
GdkMonitor* primary(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// A window not yet realized has no GdkWindow and counts as having no state flags, so it is neither
// minimized nor fullscreen.
GdkWindowState window_state(PageWindow& page) {
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

}  // namespace

// One function per query of the shared tables (outside the unnamed namespace, so that the tables
// find them).
static Json title(ShellState&, PageWindow& page, const Json&) {
  const char* text = gtk_window_get_title(GTK_WINDOW(page.window));
  // A window without a title gives an empty string, not null.
  return text ? text : "";
}

static Json inner_size(ShellState&, PageWindow& page, const Json&) {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(page.window), &width, &height);
  return size_json(width, height, scale_of(page));
}

static Json outer_size(ShellState& state, PageWindow& page, const Json& args) {
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  // Frame extents need a visible, realized window; until then the outer size equals the inner
  // size.
  if (!gdk || !gtk_widget_get_visible(page.window)) return inner_size(state, page, args);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return size_json(frame.width, frame.height, scale_of(page));
}

static Json inner_position(ShellState&, PageWindow& page, const Json&) {
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  int x = 0, y = 0;
  // This is the origin of the client area in screen coordinates. It stays 0, 0 until the window is
  // realized.
  if (gdk) gdk_window_get_origin(gdk, &x, &y);
  return point_json(x, y, scale_of(page));
}

static Json outer_position(ShellState&, PageWindow& page, const Json&) {
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  GdkRectangle frame{0, 0, 0, 0};
  // A window not yet realized reports 0, 0.
  if (gdk) gdk_window_get_frame_extents(gdk, &frame);
  return point_json(frame.x, frame.y, scale_of(page));
}

static Json is_visible(ShellState&, PageWindow& page, const Json&) { return bool(gtk_widget_get_visible(page.window)); }
static Json is_focused(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_window_is_active(GTK_WINDOW(page.window)));
}
static Json is_decorated(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_window_get_decorated(GTK_WINDOW(page.window)));
}
// Resizable, always-on-top, maximizable and minimizable come from the page's configuration, not
// from GTK.
static Json is_resizable(ShellState&, PageWindow& page, const Json&) { return page.config.resizable; }
static Json is_maximized(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_window_is_maximized(GTK_WINDOW(page.window)));
}
static Json is_minimized(ShellState&, PageWindow& page, const Json&) {
  return (window_state(page) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}
static Json is_fullscreen(ShellState&, PageWindow& page, const Json&) {
  return (window_state(page) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}
static Json is_always_on_top(ShellState&, PageWindow& page, const Json&) { return page.config.always_on_top; }
static Json is_closable(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_window_get_deletable(GTK_WINDOW(page.window)));
}
static Json is_maximizable(ShellState&, PageWindow& page, const Json&) {
  // A window that cannot be resized is never reported as maximizable, which matches the check in
  // toggle_maximize.
  return page.config.maximizable && page.config.resizable;
}
static Json is_minimizable(ShellState&, PageWindow& page, const Json&) { return page.config.minimizable; }
static Json is_enabled(ShellState&, PageWindow& page, const Json&) {
  return bool(gtk_widget_is_sensitive(page.window));
}
static Json scale_factor(ShellState&, PageWindow& page, const Json&) { return scale_of(page); }

static Json theme(ShellState&, PageWindow&, const Json&) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  // The theme is dark when the settings prefer dark or the theme name contains dark or Dark; a
  // theme named Adwaita-dark matches.
  bool dark = prefer_dark || (name && g_strrstr(name, "dark")) || (name && g_strrstr(name, "Dark"));
  g_free(name);
  return dark ? "dark" : "light";
}

static Json cursor_position(ShellState&, PageWindow& page, const Json&) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  int x = 0, y = 0;
  // Without a seat or a pointer device, the cursor is reported at 0, 0.
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
    gdk_device_get_position(pointer, nullptr, &x, &y);
  return point_json(x, y, scale_of(page));
}

static Json current_monitor(ShellState&, PageWindow& page, const Json&) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk = gtk_widget_get_window(page.window);
  // Before the window is realized, its monitor is taken to be the primary one.
  return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : primary(display));
}

static Json primary_monitor(ShellState&, PageWindow&, const Json&) {
  return monitor_json(primary(gdk_display_get_default()));
}

static Json available_monitors(ShellState&, PageWindow&, const Json&) {
  GdkDisplay* display = gdk_display_get_default();
  Json monitors = Json::array();
  // Monitors are listed in GDK's order.
  for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, index)));
  }
  return monitors;
}

static Json monitor_from_point(ShellState&, PageWindow& page, const Json& args) {
  int scale = scale_of(page);
  // Physical coordinates are turned back into logical ones and truncated. For example, x 2501 at
  // scale 2 becomes 1250.
  int x = args.value("x", 0.0) / scale, y = args.value("y", 0.0) / scale;
  return monitor_json(gdk_display_get_monitor_at_point(gdk_display_get_default(), x, y));
}

static Json get_all_windows(ShellState& state, PageWindow&, const Json&) { return Json(state.window_order); }

static Json toggle_maximize(ShellState&, PageWindow& page, const Json&) {
  // Does nothing unless the window is both maximizable and resizable. It returns null in every
  // case.
  if (!page.config.maximizable || !page.config.resizable) return nullptr;
  GtkWindow* window = GTK_WINDOW(page.window);
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
  return nullptr;
}

static Json all_webviews(ShellState& state, PageWindow&, const Json&) {
  Json views = Json::array();
  // Each window has one view, listed under the window's own label.
  for (const auto& label : state.window_order) views.push_back(Json{{"label", label}, {"windowLabel", label}});
  return views;
}

static Json webview_position(ShellState&, PageWindow&, const Json&) { return Json{{"x", 0}, {"y", 0}}; }

static Json webview_size(ShellState&, PageWindow& page, const Json&) {
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(page.view), &area);
  // A view that is not realized has no real allocation yet, so the window's size is reported
  // instead.
  if (!gtk_widget_get_realized(GTK_WIDGET(page.view)))
    gtk_window_get_size(GTK_WINDOW(page.window), &area.width, &area.height);
  return size_json(area.width, area.height, scale_of(page));
}

// Both tables are instantiated for this platform's ShellState and PageWindow, and they look up the
// static functions above.
const std::map<std::string, WindowQuery>& window_queries() { return window_query_table<ShellState, PageWindow>(); }
const std::map<std::string, WindowQuery>& webview_queries() { return webview_query_table<ShellState, PageWindow>(); }

}  // namespace wendra::platform::gtk
