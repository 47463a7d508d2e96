// Simulated keys: the event table of win32_key_events, asked of the layout of the window in
// front, handed to SendInput in one call. And the wait for the capture shortcut's keys to be up
// before the simulated copy: while the user still holds Shift, Control+C would arrive as
// Control+Shift+C.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/win32/desktop_services.hpp"
#include "platform/win32_key_events.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr auto release_patience = std::chrono::seconds(2);
constexpr auto release_poll = std::chrono::milliseconds(10);

KeyboardLayoutAnswers layout_of_foreground() {
  HKL layout = GetKeyboardLayout(GetWindowThreadProcessId(GetForegroundWindow(), nullptr));
  KeyboardLayoutAnswers answers;
  answers.scan_code = [layout](std::uint16_t virtual_key) -> std::optional<std::uint16_t> {
    UINT scan = MapVirtualKeyExW(virtual_key, MAPVK_VK_TO_VSC_EX, layout);
    if (scan == 0) return std::nullopt;
    return static_cast<std::uint16_t>(scan);
  };
  answers.virtual_key = [layout](char16_t character) -> std::optional<std::uint16_t> {
    SHORT key = VkKeyScanExW(static_cast<WCHAR>(character), layout);
    if (key == -1) return std::nullopt;
    return static_cast<std::uint16_t>(key & 0xFF);
  };
  return answers;
}

// The shortcut's keys still down, as the low-level key events report them.
struct HeldKeys {
  bool control = false, shift = false, key = false;
  bool any() const { return control || shift || key; }
};

HeldKeys keys_down_now() {
  return HeldKeys{(GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0, (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0,
                  (GetAsyncKeyState('T') & 0x8000) != 0};
}

// What the hook's thread shares with the waiting one.
struct KeyWatch {
  std::mutex mutex;
  HeldKeys held;
  HANDLE released = nullptr;  // set once none of the keys is down
};
KeyWatch* watch = nullptr;  // while a wait runs; its hook's thread only reads it

LRESULT CALLBACK on_low_level_key(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && watch) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    std::lock_guard guard(watch->mutex);
    switch (event->vkCode) {
      case VK_CONTROL:
      case VK_LCONTROL:
      case VK_RCONTROL: watch->held.control = down; break;
      case VK_SHIFT:
      case VK_LSHIFT:
      case VK_RSHIFT: watch->held.shift = down; break;
      case 'T': watch->held.key = down; break;
      default: break;
    }
    if (!watch->held.any()) SetEvent(watch->released);
  }
  return CallNextHookEx(nullptr, code, message, data);
}

// Key-up events for the modifiers still down, so that the copy arrives as Control+C.
void release_modifiers(const HeldKeys& held) {
  std::vector<INPUT> inputs;
  for (WORD key : {WORD(VK_SHIFT), WORD(VK_CONTROL)}) {
    if ((key == VK_SHIFT && !held.shift) || (key == VK_CONTROL && !held.control)) continue;
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  if (!inputs.empty()) SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Waits on the key events through a low-level hook on a thread of its own (the hook's calls come
// through that thread's messages, so the caller's own messages are not pumped meanwhile); false
// when no hook could be set.
bool wait_on_key_events(KeyWatch& shared, std::chrono::milliseconds patience) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD hook_thread = 0;
  bool hooked = false;
  std::thread watcher([&] {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue, for the quit below
    hook_thread = GetCurrentThreadId();
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, on_low_level_key, GetModuleHandleW(nullptr), 0);
    hooked = hook != nullptr;
    SetEvent(ready);
    if (!hook) return;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    UnhookWindowsHookEx(hook);
  });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  if (hooked) {
    {
      // A key let up before the hook was there has no event: look again now.
      std::lock_guard guard(shared.mutex);
      HeldKeys now = keys_down_now();
      shared.held =
          HeldKeys{shared.held.control && now.control, shared.held.shift && now.shift, shared.held.key && now.key};
      if (!shared.held.any()) SetEvent(shared.released);
    }
    WaitForSingleObject(shared.released, static_cast<DWORD>(patience.count()));
    PostThreadMessageW(hook_thread, WM_QUIT, 0, 0);
  }
  watcher.join();
  return hooked;
}

}  // namespace

void wait_for_shortcut_release() {
  KeyWatch shared;
  shared.held = keys_down_now();
  if (!shared.held.any()) return;
  static std::mutex one_wait;  // one hook's watch at a time
  std::lock_guard waiting(one_wait);
  shared.released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  watch = &shared;
  auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(release_patience);
  if (!wait_on_key_events(shared, patience)) {
    // Without the hook: the keys' state, every 10 ms.
    auto deadline = std::chrono::steady_clock::now() + release_patience;
    while (shared.held.any() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(release_poll);
      std::lock_guard guard(shared.mutex);
      shared.held = keys_down_now();
    }
  }
  watch = nullptr;
  CloseHandle(shared.released);
  HeldKeys left;
  {
    std::lock_guard guard(shared.mutex);
    left = shared.held;
  }
  if (left.control || left.shift) {
    print_line("the shortcut's keys were still down after 2 s: Control and Shift are let up before the copy");
    release_modifiers(left);
  }
}

Result<Unit> open_key_injection() { return Unit{}; }  // SendInput needs nothing opened

bool inject_key(const Key& key, KeyDirection direction) {
  std::vector<KeyboardEvent> events = key_events(key, direction, layout_of_foreground());
  if (events.empty()) return true;
  std::vector<INPUT> inputs(events.size());
  for (std::size_t index = 0; index < events.size(); ++index) {
    INPUT& input = inputs[index];
    input.type = events[index].type;
    input.ki.wVk = events[index].virtual_key;
    input.ki.wScan = events[index].scan;
    input.ki.dwFlags = events[index].flags;
    input.ki.time = events[index].time;
    input.ki.dwExtraInfo = events[index].extra_info;
  }
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return sent == inputs.size();
}

}  // namespace wendra::platform::win32
