// The configured windows as Win32 top-level windows with their settings: size (of the client
// area), minimum and maximum size, position or centre, visibility, resizing, decorations, always on
// top, taskbar entry and the program icon. Each hosts one web view, sized to its client area, once
// the environment is ready.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

// Makes a Win32 top-level window for each configured window marked for creation, records it in the
// shell's map and order under its label, and, when web views are enabled, asks for the web-view
// environment and then the views. Each window's PageWindow record lives on the heap and is reached
// through the window's user data, which the window procedure reads to enforce size limits, keep
// the view fitted and focused, refuse closing and, at WM_NCDESTROY, unlink and delete the record.
// Show, hide and focus look windows up by label and return false for an unknown one. The mutex
// guards only the live_labels changes here.
constexpr const wchar_t* window_class = L"WendraWindow";
constexpr const wchar_t* transparent_window_class = L"WendraTransparentWindow";
constexpr int program_icon = 32512;

// Rounds to the nearest pixel, halves away from zero: 799.5 becomes 800.
int pixels(double size) { return static_cast<int>(std::lround(size)); }

// WS_CLIPCHILDREN keeps the parent's painting out of its child windows' area, such as the view's.
DWORD style_of(const WindowConfig& config) {
  DWORD style = config.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  if (!config.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!config.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!config.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  return style | WS_CLIPCHILDREN;
}

DWORD extended_style_of(const WindowConfig& config) {
  DWORD style = 0;
  if (config.always_on_top) style |= WS_EX_TOPMOST;
  // A tool window gets no taskbar entry; WS_EX_APPWINDOW otherwise ensures one.
  if (config.skip_taskbar) style |= WS_EX_TOOLWINDOW;
  else style |= WS_EX_APPWINDOW;
  return style;
}

// The outer size of a window whose client area is width x height.
SIZE outer_size(const WindowConfig& config, double width, double height) {
  // AdjustWindowRectEx grows the client rectangle by the frame of these styles; without
  // decorations the style is a frameless WS_POPUP, so 800 x 600 stays 800 x 600.
  RECT frame{0, 0, pixels(width), pixels(height)};
  AdjustWindowRectEx(&frame, style_of(config), FALSE, extended_style_of(config));
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* own = reinterpret_cast<PageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_GETMINMAXINFO:
      if (own) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        const WindowConfig& config = own->config;
        // Only the configured axis is limited; the zero used for the other axis is computed but
        // never stored. Returning 0 tells the system the limits were handled.
        if (config.min_width || config.min_height) {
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
    case WM_SIZE:
      if (own) fit_web_view(*own);
      break;
    case WM_MOVE:
      if (own && own->controller) own->controller->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      // The keyboard goes on to the page.
      if (own && own->controller) own->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case WM_CLOSE:
      // Swallowing WM_CLOSE keeps both the close button and Alt+F4 from destroying a window that
      // is not closable.
      if (own && !own->config.closable) return 0;
      DestroyWindow(window);
      return 0;
    // WM_NCDESTROY is the window's last message: the label leaves every registry before the record
    // is freed, and the user data is cleared so nothing reads the freed pointer.
    case WM_NCDESTROY:
      if (own) {
        {
          std::lock_guard guard(own->shell->mutex);
          own->shell->live_labels.erase(own->label);
        }
        forget_subscriptions(own->shell->subscriptions, own->label);
        own->shell->windows.erase(own->label);
        std::erase(own->shell->window_order, own->label);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete own;
      }
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Two classes: transparent windows paint no background of their own behind the view.
const wchar_t* register_window_class(bool transparent) {
  // One flag per class; a failed registration leaves it false, so the next call tries again, while
  // CreateWindowExW then fails on the unregistered name.
  static bool registered[2] = {false, false};
  const wchar_t* name = transparent ? transparent_window_class : window_class;
  if (registered[transparent]) return name;
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = window_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hIcon = LoadIconW(type.hInstance, MAKEINTRESOURCEW(program_icon));
  type.hIconSm = type.hIcon;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = transparent ? nullptr : reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = name;
  registered[transparent] = RegisterClassExW(&type) != 0;
  return name;
}

// x and y apply only when both are set; centring overrides them and clamps to the work area's
// corner when the window is larger: a 2000-wide window in a 1920-wide area gives max(0, -40) = 0.
PageWindow* create_window(ShellState& state, const WindowConfig& config) {
  SIZE size = outer_size(config, config.width, config.height);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (config.x && config.y) {
    x = pixels(*config.x);
    y = pixels(*config.y);
  }
  if (config.center) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    x = area.left + std::max<LONG>(0, (area.right - area.left - size.cx) / 2);
    y = area.top + std::max<LONG>(0, (area.bottom - area.top - size.cy) / 2);
  }
  // The unique_ptr frees the record if creation fails; otherwise ownership passes to the window
  // until WM_NCDESTROY. Messages sent during CreateWindowExW find no user data yet and get default
  // handling.
  auto own = std::make_unique<PageWindow>();
  own->shell = &state;
  own->label = config.label;
  own->config = config;
  HWND window = CreateWindowExW(extended_style_of(config), register_window_class(config.transparent),
                                to_utf16(config.title).c_str(), style_of(config), x, y, size.cx, size.cy, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return nullptr;
  own->window = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(own.get()));
  return own.release();
}

HWND find(ShellState& state, const std::string& label) {
  PageWindow* page = find_page_window(state, label);
  return page ? page->window : nullptr;
}

}  // namespace

// Handlers are removed before the controller is closed, so none fires into a closing view.
PageWindow::~PageWindow() {
  events.clear();
  if (controller) controller->Close();
}

// The windows exist before the environment is requested, so the ready callback finds them to host
// views.
void create_windows(ShellState& state) {
  create_page_windows(state);
  if (!state.options.web_views) return;
  ShellState* shell = &state;
  create_web_context(state, [shell] { create_web_views(*shell); });
}

void create_page_windows(ShellState& state) {
  for (const WindowConfig& config : state.context->windows) {
    if (!config.create) continue;
    PageWindow* page = create_window(state, config);
    // A failed window is reported with its error code and skipped; the remaining windows are still
    // made.
    if (!page) {
      std::fprintf(stdout, "cannot create the window %s (error %lu)\n", config.label.c_str(), GetLastError());
      std::fflush(stdout);
      continue;
    }
    HWND window = page->window;
    state.windows[config.label] = page;
    state.window_order.push_back(config.label);
    {
      std::lock_guard guard(state.mutex);
      state.live_labels.insert(config.label);
    }
    if (config.visible) {
      // Maximized takes precedence over focus; an unfocused window is shown without being
      // activated.
      ShowWindow(window, config.maximized ? SW_SHOWMAXIMIZED : (config.focus ? SW_SHOW : SW_SHOWNOACTIVATE));
      UpdateWindow(window);
    }
  }
}

PageWindow* find_page_window(ShellState& state, const std::string& label) {
  auto found = state.windows.find(label);
  return found == state.windows.end() ? nullptr : found->second;
}

bool show_page_window(ShellState& state, const std::string& label) {
  HWND window = find(state, label);
  if (!window) return false;
  // A minimized window is restored rather than merely shown, so it becomes visible on screen.
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  return true;
}

bool hide_page_window(ShellState& state, const std::string& label) {
  HWND window = find(state, label);
  if (!window) return false;
  ShowWindow(window, SW_HIDE);
  return true;
}

bool focus_page_window(ShellState& state, const std::string& label) {
  HWND window = find(state, label);
  if (!window) return false;
  SetForegroundWindow(window);
  SetFocus(window);
  return true;
}

}  // namespace wendra::platform::win32
