// What a page may ask about its window and web view. Sizes and positions are physical pixels.
#include "platform/page/window_queries.hpp"
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

// Every size query answers {width, height} and every position query answers {x, y}, both with
// integer values.
Json size_json(LONG width, LONG height) { return Json{{"width", width}, {"height", height}}; }
Json point_json(LONG x, LONG y) { return Json{{"x", x}, {"y", y}}; }

// Shared by is_decorated and is_resizable, which each test their own bits of the same style value.
LONG_PTR style(PageWindow& page) { return GetWindowLongPtrW(page.window, GWL_STYLE); }

// A null monitor or a failed lookup gives JSON null, so a query for a point on no screen answers
// null. For rcMonitor {0, 0, 1920, 1080} the result has position {0, 0} and size {1920, 1080}. The
// scale factor is fixed at 1.0, as scale_factor below reports.
Json monitor_json(HMONITOR monitor) {
  MONITORINFOEXW info{};
  // cbSize tells GetMonitorInfoW it may fill the extended structure, which is what carries
  // szDevice.
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return nullptr;
  const RECT& area = info.rcMonitor;
  const RECT& work = info.rcWork;
  return Json{{"name", to_utf8(info.szDevice)},
              {"position", point_json(area.left, area.top)},
              {"size", size_json(area.right - area.left, area.bottom - area.top)},
              {"scaleFactor", 1.0},
              {"workArea", Json{{"position", point_json(work.left, work.top)},
                                {"size", size_json(work.right - work.left, work.bottom - work.top)}}}};
}

}  // namespace

// One function per query of the shared tables (outside the unnamed namespace, so that the tables
// find them).
static Json title(ShellState&, PageWindow& page, const Json&) {
  // GetWindowTextW copies at most 511 characters plus a terminator, so a longer title comes back
  // cut short.
  wchar_t text[512];
  int length = GetWindowTextW(page.window, text, sizeof text / sizeof text[0]);
  // The returned count excludes the terminator and is 0 for an empty title or a failure, giving an
  // empty string.
  return to_utf8(std::wstring_view(text, static_cast<std::size_t>(length)));
}

static Json inner_size(ShellState&, PageWindow& page, const Json&) {
  RECT area{};
  // The client rectangle always starts at (0, 0), so only right and bottom carry the size.
  GetClientRect(page.window, &area);
  return size_json(area.right - area.left, area.bottom - area.top);
}

static Json outer_size(ShellState&, PageWindow& page, const Json&) {
  RECT frame{};
  // The window rectangle includes the frame and is in screen coordinates.
  GetWindowRect(page.window, &frame);
  return size_json(frame.right - frame.left, frame.bottom - frame.top);
}

static Json inner_position(ShellState&, PageWindow& page, const Json&) {
  POINT origin{0, 0};
  // Maps the content area's top-left corner to screen coordinates, which is where the inner
  // position differs from the frame's.
  ClientToScreen(page.window, &origin);
  return point_json(origin.x, origin.y);
}

static Json outer_position(ShellState&, PageWindow& page, const Json&) {
  RECT frame{};
  GetWindowRect(page.window, &frame);
  return point_json(frame.left, frame.top);
}

static Json is_visible(ShellState&, PageWindow& page, const Json&) { return bool(IsWindowVisible(page.window)); }
// True only while this window is the foreground window; another application in front makes it
// false.
static Json is_focused(ShellState&, PageWindow& page, const Json&) { return GetForegroundWindow() == page.window; }
static Json is_decorated(ShellState&, PageWindow& page, const Json&) {
  // WS_CAPTION is made of two style bits, so both must be set; a nonzero test alone would accept a
  // window with just one of them.
  return (style(page) & WS_CAPTION) == WS_CAPTION;
}
static Json is_resizable(ShellState&, PageWindow& page, const Json&) { return (style(page) & WS_THICKFRAME) != 0; }
static Json is_maximized(ShellState&, PageWindow& page, const Json&) { return bool(IsZoomed(page.window)); }
static Json is_minimized(ShellState&, PageWindow& page, const Json&) { return bool(IsIconic(page.window)); }
// Read from the window's configuration rather than from its current placement.
static Json is_fullscreen(ShellState&, PageWindow& page, const Json&) { return page.config.fullscreen; }
static Json is_always_on_top(ShellState&, PageWindow& page, const Json&) {
  return (GetWindowLongPtrW(page.window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}
static Json is_closable(ShellState&, PageWindow& page, const Json&) { return page.config.closable; }
static Json is_maximizable(ShellState&, PageWindow& page, const Json&) {
  // The same pair of flags gates toggle_maximize, so the answer matches what that request would
  // do.
  return page.config.maximizable && page.config.resizable;
}
static Json is_minimizable(ShellState&, PageWindow& page, const Json&) { return page.config.minimizable; }
static Json is_enabled(ShellState&, PageWindow& page, const Json&) { return bool(IsWindowEnabled(page.window)); }
// The windows declare no display-scaling awareness: the system scales them.
static Json scale_factor(ShellState&, PageWindow&, const Json&) { return 1.0; }

// The system's app colour setting (light unless it asks for dark).
static Json theme(ShellState&, PageWindow&, const Json&) {
  // `light` starts at 1, and the result is tested only on success, so a missing or unreadable
  // value answers "light".
  DWORD light = 1, size = sizeof light;
  LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                              L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0 ? "dark" : "light";
}

static Json cursor_position(ShellState&, PageWindow&, const Json&) {
  POINT at{0, 0};
  GetCursorPos(&at);
  return point_json(at.x, at.y);
}

static Json current_monitor(ShellState&, PageWindow& page, const Json&) {
  // MONITOR_DEFAULTTOPRIMARY gives the primary monitor when the window is on none.
  return monitor_json(MonitorFromWindow(page.window, MONITOR_DEFAULTTOPRIMARY));
}

static Json primary_monitor(ShellState&, PageWindow&, const Json&) {
  // The primary monitor is the one whose area contains the origin (0, 0).
  return monitor_json(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

static Json available_monitors(ShellState&, PageWindow&, const Json&) {
  Json monitors = Json::array();
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
        // Called once per monitor; the LPARAM carries the result array's address, and returning
        // TRUE continues the enumeration.
        reinterpret_cast<Json*>(list)->push_back(monitor_json(monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

static Json monitor_from_point(ShellState&, PageWindow&, const Json& args) {
  // Missing coordinates default to 0, and fractions are truncated toward zero: 10.7 becomes 10 and
  // -0.5 becomes 0.
  POINT at{static_cast<LONG>(args.value("x", 0.0)), static_cast<LONG>(args.value("y", 0.0))};
  // MONITOR_DEFAULTTONULL yields no monitor for a point off every screen, so the answer is null.
  return monitor_json(MonitorFromPoint(at, MONITOR_DEFAULTTONULL));
}

static Json get_all_windows(ShellState& state, PageWindow&, const Json&) { return Json(state.window_order); }

static Json toggle_maximize(ShellState&, PageWindow& page, const Json&) {
  // When the window may not be maximized, the request is silently ignored; either way the answer
  // is null.
  if (!page.config.maximizable || !page.config.resizable) return nullptr;
  ShowWindow(page.window, IsZoomed(page.window) ? SW_RESTORE : SW_MAXIMIZE);
  return nullptr;
}

static Json all_webviews(ShellState& state, PageWindow&, const Json&) {
  Json views = Json::array();
  // Each window is listed as one web view whose label is the same as its window's.
  for (const auto& label : state.window_order) views.push_back(Json{{"label", label}, {"windowLabel", label}});
  return views;
}

// Always reports the origin.
static Json webview_position(ShellState&, PageWindow&, const Json&) { return point_json(0, 0); }

static Json webview_size(ShellState& state, PageWindow& page, const Json& args) {
  // Before a controller exists, the web view is reported as filling the whole client area.
  if (!page.controller) return inner_size(state, page, args);
  RECT bounds{};
  page.controller->get_Bounds(&bounds);
  return size_json(bounds.right - bounds.left, bounds.bottom - bounds.top);
}

const std::map<std::string, WindowQuery>& window_queries() { return window_query_table<ShellState, PageWindow>(); }
const std::map<std::string, WindowQuery>& webview_queries() { return webview_query_table<ShellState, PageWindow>(); }

}  // namespace wendra::platform::win32
