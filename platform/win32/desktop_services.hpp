#pragma once
// The Win32 desktop services behind the backend: hot key, keys, other programs' windows,
// clipboard and tray icon. Each file holds one of them.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform::win32 {

// hotkey.cpp: a system-wide hot key on `window` (a message-only window of the main thread).
// `on_event` gets one press per press (held keys repeat under some systems: those are
// dropped until the keys were seen up) and one release.
Result<Unit> register_hotkey(HWND window, const Shortcut& shortcut, std::function<void(ShortcutState)> on_event);
// Called by the window's procedure for WM_HOTKEY and WM_TIMER; true when the message was the hot key's.
bool handle_hotkey_message(HWND window, UINT message, WPARAM wparam);

// keys.cpp
// Waits until Control, Shift and T are all up (on their key events, at most 2 s); modifiers
// still down then are let up with key-up events.
void wait_for_shortcut_release();
Result<Unit> open_key_injection();
bool inject_key(const Key& key, KeyDirection direction);

// foreground.cpp
WindowHandle foreground_window();
// True for a window of this process (its top-level ancestor belongs to us).
bool is_own_window(WindowHandle window);
bool restore_window(WindowHandle window);
bool activate_window(WindowHandle window);

// clipboard.cpp: opened for `owner`, the program's message window. Text is read as it is and
// written with CR LF line ends.
std::optional<std::string> read_clipboard_text(HWND owner);
bool write_clipboard_text(HWND owner, const std::string& text);
// Waits until the clipboard's sequence number differs from `since`, at most `timeout`.
bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout);

// tray_icon.cpp: the notification-area icon with its menu; events come on the main thread.
Result<Unit> install_tray_icon(TrayIconSettings settings, AppHandle app);
// Takes the icon out of the notification area (before the program ends: a ghost stays otherwise).
void remove_tray_icon();

}  // namespace wendra::platform::win32
