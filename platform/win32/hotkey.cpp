// The capture shortcut as a Win32 hot key on the main thread's message-only window.
//
// RegisterHotKey with MOD_NOREPEAT asks the system to drop auto-repeat, but not every system
// honours it (Wine gives a press per repeat), so a press is reported only when the shortcut's
// key was seen up since the last one: a timer polls it every 10 ms while it is held, and its
// release is the shortcut's release. Only the key counts, not the modifiers: a second T tapped
// while Control and Shift stay down is a second press.
#include <map>

#include "platform/win32/desktop_services.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr UINT_PTR release_timer_base = 0x5700;
constexpr UINT release_poll_ms = 10;

struct HotKey {
  int key = 0;  // the virtual key whose release ends a press
  std::function<void(ShortcutState)> on_event;
  bool held = false;
};
std::map<int, HotKey> hot_keys;  // by hot-key id; main thread only
int next_id = 1;

UINT virtual_key(KeyCode key) {
  switch (key) {
    case KeyCode::KeyT: return 'T';
  }
  return 0;
}

bool is_down(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

}  // namespace

Result<Unit> register_hotkey(HWND window, const Shortcut& shortcut, std::function<void(ShortcutState)> on_event) {
  UINT key = virtual_key(shortcut.key);
  if (!key) return Result<Unit>::failure("the shortcut's key has no Windows virtual key");
  UINT modifiers = MOD_NOREPEAT;
  HotKey entry;
  entry.key = static_cast<int>(key);
  if (shortcut.modifiers & modifier_control) modifiers |= MOD_CONTROL;
  if (shortcut.modifiers & modifier_shift) modifiers |= MOD_SHIFT;
  if (shortcut.modifiers & modifier_alt) modifiers |= MOD_ALT;
  if (shortcut.modifiers & modifier_super) modifiers |= MOD_WIN;
  int id = next_id;
  if (!RegisterHotKey(window, id, modifiers, key)) {
    return Result<Unit>::failure("RegisterHotKey failed (error " + std::to_string(GetLastError()) + ")");
  }
  ++next_id;
  entry.on_event = std::move(on_event);
  hot_keys.emplace(id, std::move(entry));
  return success();
}

bool handle_hotkey_message(HWND window, UINT message, WPARAM wparam) {
  if (message == WM_HOTKEY) {
    auto found = hot_keys.find(static_cast<int>(wparam));
    if (found == hot_keys.end()) return false;
    HotKey& entry = found->second;
    if (entry.held) return true;  // a repeat of the held key
    entry.held = true;
    SetTimer(window, release_timer_base + found->first, release_poll_ms, nullptr);
    entry.on_event(ShortcutState::pressed);
    return true;
  }
  if (message == WM_TIMER && wparam > release_timer_base) {
    auto found = hot_keys.find(static_cast<int>(wparam - release_timer_base));
    if (found == hot_keys.end()) return false;
    HotKey& entry = found->second;
    if (!entry.held || is_down(entry.key)) return true;
    KillTimer(window, wparam);
    entry.held = false;
    entry.on_event(ShortcutState::released);
    return true;
  }
  return false;
}

}  // namespace wendra::platform::win32
