// The notification-area icon (Shell_NotifyIconW, NOTIFYICON_VERSION_4) with its menu. A hidden
// top-level window of its own receives the icon's callbacks and the "TaskbarCreated" broadcast
// (message-only windows get no broadcasts), after which the icon is added again and the version
// set again: without it the callbacks come in the old form.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>
#include <utility>

#include "platform/win32/desktop_services.hpp"
#include "platform/win32/installer_handoff.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr UINT callback_message = WM_APP + 10;
constexpr UINT icon_id = 1;
constexpr UINT first_menu_command = 1000;
constexpr const wchar_t* window_class = L"WendraTrayIcon";

// Owns an icon handle.
struct IconHandle {
  HICON icon = nullptr;
  ~IconHandle() {
    if (icon) DestroyIcon(icon);
  }
};

struct Tray {
  TrayIconSettings settings;
  bool added = false;
  // A left button's up or a right button's down came from the mouse: the NIN_SELECT or
  // WM_CONTEXTMENU that follows is the same click.
  bool mouse_selected = false;
  bool mouse_menu = false;
  AppHandle app;
  HWND window = nullptr;
  HMENU menu = nullptr;
  IconHandle icon;
  UINT taskbar_created = 0;
};
Tray* tray = nullptr;  // lives as long as the process

HICON icon_from_rgba(const std::vector<std::uint8_t>& rgba, unsigned width, unsigned height) {
  if (rgba.size() != static_cast<std::size_t>(width) * height * 4 || width == 0) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* pixels = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &pixels, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  auto* out = static_cast<std::uint8_t*>(pixels);
  for (std::size_t at = 0; at < rgba.size(); at += 4) {  // RGBA -> BGRA
    out[at] = rgba[at + 2];
    out[at + 1] = rgba[at + 1];
    out[at + 2] = rgba[at];
    out[at + 3] = rgba[at + 3];
  }
  HBITMAP mask = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(color);
  return icon;
}

NOTIFYICONDATAW icon_data(const Tray& state) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = state.window;
  data.uID = icon_id;
  data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON | NIF_SHOWTIP;
  data.uCallbackMessage = callback_message;
  data.hIcon = state.icon.icon ? state.icon.icon : LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512));
  if (!data.hIcon) data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  std::wstring tip = to_utf16(state.settings.tooltip);
  wcsncpy(data.szTip, tip.c_str(), sizeof data.szTip / sizeof data.szTip[0] - 1);
  return data;
}

bool add_icon(Tray& state) {
  NOTIFYICONDATAW data = icon_data(state);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  state.added = true;
  data.uVersion = NOTIFYICON_VERSION_4;
  return Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
}

void send_tray_event(TrayEvent::Kind kind, MouseButton button, MouseButtonState state) {
  if (tray->settings.on_tray_event) tray->settings.on_tray_event(tray->app, TrayEvent{kind, button, state});
}

void open_menu(POINT at) {
  // The menu closes when the user clicks elsewhere only while our window is in front.
  SetForegroundWindow(tray->window);
  TrackPopupMenuEx(tray->menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, tray->window, nullptr);
  PostMessageW(tray->window, WM_NULL, 0, 0);
}

// A click from the keyboard (Enter or Space on the icon, or the menu key): the same events as the
// mouse's click.
void keyboard_click(MouseButton button, POINT at) {
  using Kind = TrayEvent::Kind;
  send_tray_event(Kind::click, button, MouseButtonState::down);
  if (button == MouseButton::right) open_menu(at);
  send_tray_event(Kind::click, button, MouseButtonState::up);
  if (button == MouseButton::left && tray->settings.show_menu_on_left_click) open_menu(at);
}

void on_icon_message(UINT event, WPARAM wparam) {
  POINT at{static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))};
  using Kind = TrayEvent::Kind;
  switch (event) {
    case WM_LBUTTONDOWN: send_tray_event(Kind::click, MouseButton::left, MouseButtonState::down); break;
    case WM_LBUTTONUP:
      tray->mouse_selected = true;
      send_tray_event(Kind::click, MouseButton::left, MouseButtonState::up);
      if (tray->settings.show_menu_on_left_click) open_menu(at);
      break;
    case WM_LBUTTONDBLCLK: send_tray_event(Kind::double_click, MouseButton::left, MouseButtonState::up); break;
    case WM_RBUTTONDOWN:
      tray->mouse_menu = true;
      send_tray_event(Kind::click, MouseButton::right, MouseButtonState::down);
      open_menu(at);
      break;
    case WM_RBUTTONUP: send_tray_event(Kind::click, MouseButton::right, MouseButtonState::up); break;
    case WM_RBUTTONDBLCLK: send_tray_event(Kind::double_click, MouseButton::right, MouseButtonState::up); break;
    case WM_MBUTTONDOWN: send_tray_event(Kind::click, MouseButton::middle, MouseButtonState::down); break;
    case WM_MBUTTONUP: send_tray_event(Kind::click, MouseButton::middle, MouseButtonState::up); break;
    case WM_MOUSEMOVE: send_tray_event(Kind::move, MouseButton::left, MouseButtonState::up); break;
    case NIN_SELECT:
      if (!std::exchange(tray->mouse_selected, false)) keyboard_click(MouseButton::left, at);
      break;
    case NIN_KEYSELECT: keyboard_click(MouseButton::left, at); break;
    case WM_CONTEXTMENU:
      if (!std::exchange(tray->mouse_menu, false)) keyboard_click(MouseButton::right, at);
      break;
    default: break;
  }
}

LRESULT CALLBACK tray_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (tray && message == callback_message) {
    // NOTIFYICON_VERSION_4: the event in LOWORD(lParam), the icon id in HIWORD, the point in wParam.
    if (HIWORD(lparam) == icon_id) on_icon_message(LOWORD(lparam), wparam);
    return 0;
  }
  if (tray && message == WM_COMMAND && HIWORD(wparam) == 0) {
    std::size_t index = LOWORD(wparam) - first_menu_command;
    if (index < tray->settings.menu.items.size() && tray->settings.on_menu_event) {
      tray->settings.on_menu_event(tray->app, MenuEvent{tray->settings.menu.items[index].id});
    }
    return 0;
  }
  if (tray && tray->taskbar_created && message == tray->taskbar_created) {
    add_icon(*tray);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void remove_tray_icon() {
  if (!tray || !tray->added) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray->window;
  data.uID = icon_id;
  Shell_NotifyIconW(NIM_DELETE, &data);
  tray->added = false;
}

Result<Unit> install_tray_icon(TrayIconSettings settings, AppHandle app) {
  using R = Result<Unit>;
  if (tray) return R::failure("the tray icon is already built");
  auto state = std::make_unique<Tray>();
  state->settings = std::move(settings);
  state->app = std::move(app);
  state->taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");

  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = tray_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = window_class;
  RegisterClassExW(&type);
  state->window = CreateWindowExW(WS_EX_TOOLWINDOW, window_class, L"Wendra tray", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, type.hInstance, nullptr);
  if (!state->window) return R::failure("cannot create the tray window (error " + std::to_string(GetLastError()) + ")");
  // Under UIPI an elevated process would not get the broadcast from the (unelevated) shell.
  ChangeWindowMessageFilterEx(state->window, state->taskbar_created, MSGFLT_ALLOW, nullptr);

  state->menu = CreatePopupMenu();
  for (std::size_t index = 0; index < state->settings.menu.items.size(); ++index) {
    const MenuItem& item = state->settings.menu.items[index];
    UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
    AppendMenuW(state->menu, flags, first_menu_command + index, to_utf16(item.text).c_str());
  }
  if (state->settings.icon_rgba) {
    state->icon.icon =
        icon_from_rgba(*state->settings.icon_rgba, state->settings.icon_width, state->settings.icon_height);
  }
  tray = state.release();
  if (!add_icon(*tray)) return R::failure("Shell_NotifyIconW could not add the icon");
  run_before_handoff_exit(remove_tray_icon);
  return success();
}

}  // namespace wendra::platform::win32
