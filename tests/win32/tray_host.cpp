// A notification area of our own, standing in for the Windows taskbar: it owns the
// "Shell_TrayWnd" window that Shell_NotifyIconW sends its WM_COPYDATA to and keeps every icon
// added until it is deleted, as the taskbar does (an icon whose program ended without deleting it
// stays there until the mouse passes over it). Wine's own tray takes an icon away when its window
// goes, so it cannot show an icon left behind; this host can.
//
// Output lines: "ready", "add HWND ID", "delete HWND ID", "held N" after each change.
// Input lines:  right-click X Y (the icon's owner gets what a right click on the icon sends it).
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace {

// The message Shell_NotifyIconW of Wine's shell32 sends: NOTIFYICONDATA in a fixed layout, the
// icon's bitmaps after it.
struct NotifyData {
  LONG window;
  UINT id;
  UINT flags;
  UINT callback_message;
  WCHAR tip[128];
  DWORD state;
  DWORD state_mask;
  WCHAR info[256];
  UINT version;
  WCHAR info_title[64];
  DWORD info_flags;
  GUID guid;
  UINT width, height, planes, bpp;
};

struct Icon {
  HWND owner;
  UINT id;
  UINT callback_message = 0;
  UINT version = 0;
};

std::set<std::pair<HWND, UINT>> held;
Icon last{};  // the icon a right click goes to: the one added last
constexpr UINT right_click = WM_APP + 1;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string describe(HWND window, UINT id) {
  return std::to_string(reinterpret_cast<unsigned long long>(window)) + " " + std::to_string(id);
}

LRESULT on_notify(const COPYDATASTRUCT& copy) {
  if (copy.cbData < sizeof(NotifyData)) return FALSE;
  const auto& data = *static_cast<const NotifyData*>(copy.lpData);
  HWND owner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(data.window));
  auto key = std::make_pair(owner, data.id);
  bool known = held.count(key) != 0;
  switch (copy.dwData) {
    case NIM_ADD:
      if (known) return FALSE;
      held.insert(key);
      last = Icon{owner, data.id, (data.flags & NIF_MESSAGE) ? data.callback_message : 0};
      say("add " + describe(owner, data.id));
      break;
    case NIM_MODIFY:
      if (!known) return FALSE;
      if (last.owner == owner && last.id == data.id && (data.flags & NIF_MESSAGE)) {
        last.callback_message = data.callback_message;
      }
      return TRUE;
    case NIM_SETVERSION:
      if (!known) return FALSE;
      if (last.owner == owner && last.id == data.id) last.version = data.version;
      return TRUE;
    case NIM_DELETE:
      if (!known) return FALSE;
      held.erase(key);
      say("delete " + describe(owner, data.id));
      break;
    default: return TRUE;
  }
  say("held " + std::to_string(held.size()));
  return TRUE;
}

// What the taskbar posts to the owner of an icon of version 4 on a right click at `at`.
void send_right_click(POINT at) {
  if (!last.owner || !last.callback_message) {
    say("no icon to click");
    return;
  }
  WPARAM where = MAKEWPARAM(at.x, at.y);
  for (UINT event : {UINT{WM_RBUTTONDOWN}, UINT{WM_RBUTTONUP}, UINT{WM_CONTEXTMENU}}) {
    LPARAM what = last.version >= 4 ? MAKELPARAM(event, last.id) : event;
    PostMessageW(last.owner, last.callback_message, last.version >= 4 ? where : last.id, what);
  }
  say("right-clicked");
}

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) return on_notify(*reinterpret_cast<const COPYDATASTRUCT*>(lparam));
  if (message == right_click) {
    send_right_click(POINT{static_cast<LONG>(wparam), static_cast<LONG>(lparam)});
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = host_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"Shell_TrayWnd";
  if (!RegisterClassExW(&type)) {
    say("cannot register the window class");
    return 1;
  }
  // Top-most, so that it comes before Wine's own tray window in the search Shell_NotifyIconW makes.
  HWND host = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Shell_TrayWnd", nullptr, WS_POPUP,
                              0, 0, 0, 0, nullptr, nullptr, type.hInstance, nullptr);
  if (!host) {
    say("cannot create the tray window");
    return 1;
  }
  HWND found = FindWindowExW(nullptr, nullptr, L"Shell_TrayWnd", nullptr);
  if (found != host) {
    say("another tray window comes first: " + std::to_string(reinterpret_cast<unsigned long long>(found)));
    return 1;
  }
  std::thread([host] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      long x = 0, y = 0;
      if (std::sscanf(line.c_str(), "right-click %ld %ld", &x, &y) == 2) {
        PostMessageW(host, right_click, static_cast<WPARAM>(x), static_cast<LPARAM>(y));
      } else {
        say("unknown " + line);
      }
    }
  }).detach();
  say("ready");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
