// The shell's platform commands that a page may call (after the access check): the ones every
// shell shares (events, the URL opener, the deep-link query, the application's identity), and
// queries of the windows and their views. Sizes and positions are physical pixels.
#include <map>

#include "platform/page/shell_commands.hpp"
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

using Command = std::function<Json(ShellState&, PageWindow&, const Json&)>;

Json show(ShellState& state, PageWindow& caller, const Json& args) {
  show_page_window(state, target_window_of(state, caller, args).label);
  return nullptr;
}

Json set_focus(ShellState& state, PageWindow& caller, const Json& args) {
  focus_page_window(state, target_window_of(state, caller, args).label);
  return nullptr;
}

Json size_json(LONG width, LONG height) { return Json{{"width", width}, {"height", height}}; }
Json point_json(LONG x, LONG y) { return Json{{"x", x}, {"y", y}}; }

LONG_PTR style(PageWindow& page) { return GetWindowLongPtrW(page.window, GWL_STYLE); }

Json title(ShellState&, PageWindow& page, const Json&) {
  wchar_t text[512];
  int length = GetWindowTextW(page.window, text, sizeof text / sizeof text[0]);
  return to_utf8(std::wstring_view(text, static_cast<std::size_t>(length)));
}

Json inner_size(ShellState&, PageWindow& page, const Json&) {
  RECT area{};
  GetClientRect(page.window, &area);
  return size_json(area.right - area.left, area.bottom - area.top);
}

Json outer_size(ShellState&, PageWindow& page, const Json&) {
  RECT frame{};
  GetWindowRect(page.window, &frame);
  return size_json(frame.right - frame.left, frame.bottom - frame.top);
}

Json inner_position(ShellState&, PageWindow& page, const Json&) {
  POINT origin{0, 0};
  ClientToScreen(page.window, &origin);
  return point_json(origin.x, origin.y);
}

Json outer_position(ShellState&, PageWindow& page, const Json&) {
  RECT frame{};
  GetWindowRect(page.window, &frame);
  return point_json(frame.left, frame.top);
}

Json is_visible(ShellState&, PageWindow& page, const Json&) { return bool(IsWindowVisible(page.window)); }
Json is_focused(ShellState&, PageWindow& page, const Json&) { return GetForegroundWindow() == page.window; }
Json is_decorated(ShellState&, PageWindow& page, const Json&) { return (style(page) & WS_CAPTION) == WS_CAPTION; }
Json is_resizable(ShellState&, PageWindow& page, const Json&) { return (style(page) & WS_THICKFRAME) != 0; }
Json is_maximized(ShellState&, PageWindow& page, const Json&) { return bool(IsZoomed(page.window)); }
Json is_minimized(ShellState&, PageWindow& page, const Json&) { return bool(IsIconic(page.window)); }
Json is_fullscreen(ShellState&, PageWindow& page, const Json&) { return page.config.fullscreen; }
Json is_always_on_top(ShellState&, PageWindow& page, const Json&) {
  return (GetWindowLongPtrW(page.window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}
Json is_closable(ShellState&, PageWindow& page, const Json&) { return page.config.closable; }
Json is_maximizable(ShellState&, PageWindow& page, const Json&) {
  return page.config.maximizable && page.config.resizable;
}
Json is_minimizable(ShellState&, PageWindow& page, const Json&) { return page.config.minimizable; }
Json is_enabled(ShellState&, PageWindow& page, const Json&) { return bool(IsWindowEnabled(page.window)); }
// The windows declare no display-scaling awareness: the system scales them.
Json scale_factor(ShellState&, PageWindow&, const Json&) { return 1.0; }

// The system's app colour setting (light unless it asks for dark).
Json theme(ShellState&, PageWindow&, const Json&) {
  DWORD light = 1, size = sizeof light;
  LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                              L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0 ? "dark" : "light";
}

Json cursor_position(ShellState&, PageWindow&, const Json&) {
  POINT at{0, 0};
  GetCursorPos(&at);
  return point_json(at.x, at.y);
}

Json monitor_json(HMONITOR monitor) {
  MONITORINFOEXW info{};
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

Json current_monitor(ShellState&, PageWindow& page, const Json&) {
  return monitor_json(MonitorFromWindow(page.window, MONITOR_DEFAULTTOPRIMARY));
}

Json primary_monitor(ShellState&, PageWindow&, const Json&) {
  return monitor_json(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

Json available_monitors(ShellState&, PageWindow&, const Json&) {
  Json monitors = Json::array();
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
        reinterpret_cast<Json*>(list)->push_back(monitor_json(monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

Json monitor_from_point(ShellState&, PageWindow&, const Json& args) {
  POINT at{static_cast<LONG>(args.value("x", 0.0)), static_cast<LONG>(args.value("y", 0.0))};
  return monitor_json(MonitorFromPoint(at, MONITOR_DEFAULTTONULL));
}

Json get_all_windows(ShellState& state, PageWindow&, const Json&) { return Json(state.window_order); }

Json toggle_maximize(ShellState&, PageWindow& page, const Json&) {
  if (!page.config.maximizable || !page.config.resizable) return nullptr;
  ShowWindow(page.window, IsZoomed(page.window) ? SW_RESTORE : SW_MAXIMIZE);
  return nullptr;
}

Json all_webviews(ShellState& state, PageWindow&, const Json&) {
  Json views = Json::array();
  for (const auto& label : state.window_order) views.push_back(Json{{"label", label}, {"windowLabel", label}});
  return views;
}

Json webview_position(ShellState&, PageWindow&, const Json&) { return point_json(0, 0); }

Json webview_size(ShellState& state, PageWindow& page, const Json& args) {
  if (!page.controller) return inner_size(state, page, args);
  RECT bounds{};
  page.controller->get_Bounds(&bounds);
  return size_json(bounds.right - bounds.left, bounds.bottom - bounds.top);
}

ShellAccess shell_access(ShellState& state, PageWindow& caller) {
  return shell_access_of(state, caller, open_with_default_handler);
}

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = [] {
    std::map<std::string, Command> t;
    add_shell_commands(t, shell_access);
    t["plugin:window|show"] = show;
    t["plugin:window|set_focus"] = set_focus;
    using Query = Json (*)(ShellState&, PageWindow&, const Json&);
    const std::map<std::string, Query> window_queries = {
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
    add_window_queries(t, "window", window_queries);
    const std::map<std::string, Query> webview_queries = {
        {"get_all_webviews", all_webviews}, {"webview_position", webview_position}, {"webview_size", webview_size}};
    add_window_queries(t, "webview", webview_queries);
    return t;
  }();
  return table;
}

}  // namespace

void run_platform_command(ShellState& state, PageWindow& page, const std::string& key, const Json& args,
                          const Reply& reply) {
  auto found = commands().find(key);
  if (found == commands().end()) return reply.reject(key + " is not supported by this shell");
  answer_command(
      key, [&] { return found->second(state, page, args); }, reply);
}

}  // namespace wendra::platform::win32
