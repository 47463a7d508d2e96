// The configured windows as plain Win32 top-level windows with their settings: size (of the
// client area), minimum and maximum size, position or centre, visibility, resizing, decorations,
// always on top, taskbar entry and the program icon. Their web views are hosted later.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr const wchar_t* window_class = L"WendraWindow";
constexpr int program_icon = 32512;

// Per-window data owned by the HWND through GWLP_USERDATA, from just after creation until
// WM_NCDESTROY deletes it. It keeps its own copy of the config so the size limits can be read on
// every WM_GETMINMAXINFO.
struct AppWindow {
  ShellState* shell = nullptr;
  std::string label;
  WindowConfig config;
};

// Rounds to the nearest pixel, so 799.5 becomes 800.
int pixels(double size) { return static_cast<int>(std::lround(size)); }

DWORD style_of(const WindowConfig& config) {
  DWORD style = config.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  // A window that cannot be resized loses both its sizing border and its maximize box.
  if (!config.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!config.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!config.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  // WS_CLIPCHILDREN stops the parent from painting over the area of its child windows.
  return style | WS_CLIPCHILDREN;
}

DWORD extended_style_of(const WindowConfig& config) {
  DWORD style = 0;
  if (config.always_on_top) style |= WS_EX_TOPMOST;
  // WS_EX_TOOLWINDOW keeps the window off the taskbar, and WS_EX_APPWINDOW puts it there.
  if (config.skip_taskbar) style |= WS_EX_TOOLWINDOW;
  else style |= WS_EX_APPWINDOW;
  return style;
}

// The outer size of a window whose client area is width x height.
SIZE outer_size(const WindowConfig& config, double width, double height) {
  // AdjustWindowRectEx grows the rectangle by the frame and caption of this exact style (FALSE: no
  // menu). That is why configured sizes mean the client area.
  RECT frame{0, 0, pixels(width), pixels(height)};
  AdjustWindowRectEx(&frame, style_of(config), FALSE, extended_style_of(config));
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // This is null for messages sent during CreateWindowExW, before the pointer is stored, and after
  // WM_NCDESTROY clears it. Those messages get default handling.
  auto* own = reinterpret_cast<AppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_GETMINMAXINFO:
      if (own) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        const WindowConfig& config = own->config;
        if (config.min_width || config.min_height) {
          // Only the axes that are configured are overwritten. The missing axis is passed as 0 and
          // its result is thrown away, so Windows keeps its default limit there.
          SIZE least = outer_size(config, config.min_width.value_or(0), config.min_height.value_or(0));
          if (config.min_width) limits->ptMinTrackSize.x = least.cx;
          if (config.min_height) limits->ptMinTrackSize.y = least.cy;
        }
        if (config.max_width || config.max_height) {
          SIZE most = outer_size(config, config.max_width.value_or(0), config.max_height.value_or(0));
          if (config.max_width) limits->ptMaxTrackSize.x = most.cx;
          if (config.max_height) limits->ptMaxTrackSize.y = most.cy;
        }
        return 0;
      }
      break;
    case WM_CLOSE:
      // Returning 0 without DestroyWindow ignores the close request for a window configured as not
      // closable.
      if (own && !own->config.closable) return 0;
      DestroyWindow(window);
      return 0;
    case WM_NCDESTROY:
      // Removes the label from both registries and frees the AppWindow. live_labels is changed
      // under the shell mutex because Win32Backend::has_window_impl reads it under that lock.
      if (own) {
        {
          std::lock_guard guard(own->shell->mutex);
          own->shell->live_labels.erase(own->label);
        }
        own->shell->windows.erase(own->label);
        // The pointer is cleared before the delete, so any later message sees null instead of
        // freed memory.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete own;
      }
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void register_window_class() {
  // The flag is set only when RegisterClassExW succeeds, so a failed registration is tried again
  // on the next call.
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = window_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hIcon = LoadIconW(type.hInstance, MAKEINTRESOURCEW(program_icon));
  type.hIconSm = type.hIcon;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = window_class;
  registered = RegisterClassExW(&type) != 0;
}

HWND create_window(ShellState& state, const WindowConfig& config) {
  SIZE size = outer_size(config, config.width, config.height);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (config.x && config.y) {
    x = pixels(*config.x);
    y = pixels(*config.y);
  }
  // Centring overrides x and y. The max with 0 keeps an oversized window at the work area's
  // top-left corner: a 2000-pixel-wide window in a 1920-pixel area gives (1920-2000)/2 = -40,
  // which becomes 0.
  if (config.center) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    x = area.left + std::max<LONG>(0, (area.right - area.left - size.cx) / 2);
    y = area.top + std::max<LONG>(0, (area.bottom - area.top - size.cy) / 2);
  }
  // The unique_ptr frees the data if CreateWindowExW fails. Ownership passes to the window only
  // once it exists, so messages during creation see no AppWindow.
  auto own = std::make_unique<AppWindow>(AppWindow{&state, config.label, config});
  HWND window = CreateWindowExW(extended_style_of(config), window_class, to_utf16(config.title).c_str(),
                                style_of(config), x, y, size.cx, size.cy, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
  if (!window) return nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(own.release()));
  return window;
}

HWND find(ShellState& state, const std::string& label) {
  auto found = state.windows.find(label);
  return found == state.windows.end() ? nullptr : found->second;
}

}  // namespace

void create_windows(ShellState& state) {
  register_window_class();
  for (const WindowConfig& config : state.context->windows) {
    if (!config.create) continue;
    HWND window = create_window(state, config);
    // A failed window is reported and skipped, and the remaining windows are still created.
    if (!window) {
      std::fprintf(stdout, "cannot create the window %s (error %lu)\n", config.label.c_str(), GetLastError());
      std::fflush(stdout);
      continue;
    }
    state.windows[config.label] = window;
    {
      std::lock_guard guard(state.mutex);
      state.live_labels.insert(config.label);
    }
    if (config.visible) {
      // Maximized takes precedence over focus. SW_SHOWNOACTIVATE shows the window without taking
      // the foreground.
      ShowWindow(window, config.maximized ? SW_SHOWMAXIMIZED : (config.focus ? SW_SHOW : SW_SHOWNOACTIVATE));
      UpdateWindow(window);
    }
  }
}

bool show_app_window(ShellState& state, const std::string& label) {
  HWND window = find(state, label);
  if (!window) return false;
  // A minimized window is restored, not just shown, so it comes back at its former size.
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  return true;
}

bool hide_app_window(ShellState& state, const std::string& label) {
  HWND window = find(state, label);
  if (!window) return false;
  ShowWindow(window, SW_HIDE);
  return true;
}

bool focus_app_window(ShellState& state, const std::string& label) {
  HWND window = find(state, label);
  if (!window) return false;
  SetForegroundWindow(window);
  SetFocus(window);
  return true;
}

}  // namespace wendra::platform::win32
