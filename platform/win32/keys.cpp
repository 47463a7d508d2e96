// Simulated keys: the event table of key_events.hpp, asked of the layout of the window in
// front, handed to SendInput in one call. And the wait for the capture shortcut's keys to be up
// before the simulated copy: while the user still holds Shift, Control+C would arrive as
// Control+Shift+C.
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/win32/desktop_services.hpp"
#include "platform/win32/key_events.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr auto release_patience = std::chrono::milliseconds(2000);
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

// The shortcut's keys still down.
struct HeldKeys {
  bool control = false, shift = false, key = false;
  bool any() const { return control || shift || key; }
};

HeldKeys keys_down_now() {
  return HeldKeys{(GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0, (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0,
                  (GetAsyncKeyState('T') & 0x8000) != 0};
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

// The thread that watches the keys while a wait runs: a low-level keyboard hook wakes it at each
// key-up, and the keys' state confirms. The hook is called before the event reaches the key state
// (and the window it goes to), so the hook only posts a note to its own thread, read once the
// hook has returned and the event has landed.
struct KeyWatch {
  HANDLE released = nullptr;  // set once none of the keys is down
  DWORD thread = 0;
};
DWORD watch_thread = 0;  // the watching thread, which also runs the hook; 0 while no wait runs
constexpr UINT key_up_note = WM_APP + 1;

LRESULT CALLBACK on_low_level_key(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && (message == WM_KEYUP || message == WM_SYSKEYUP) && watch_thread) {
    PostThreadMessageW(watch_thread, key_up_note, 0, 0);
  }
  return CallNextHookEx(nullptr, code, message, data);
}

void watch_keys(KeyWatch& watch, HANDLE ready, bool& hooked) {
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue, for the notes and the quit
  watch.thread = GetCurrentThreadId();
  watch_thread = watch.thread;
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, on_low_level_key, GetModuleHandleW(nullptr), 0);
  hooked = hook != nullptr;
  SetEvent(ready);
  if (!hook) return;
  // A key let up before the hook was there has no event: look once now.
  if (!keys_down_now().any()) SetEvent(watch.released);
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == key_up_note && !keys_down_now().any()) SetEvent(watch.released);
  }
  // Gone before the copy is sent: a hook still set would hold each simulated key until this
  // thread answered it.
  UnhookWindowsHookEx(hook);
  watch_thread = 0;
}

// Waits until none of the shortcut's keys is down, at most `patience`; returns those still down.
HeldKeys wait_for_key_ups(std::chrono::milliseconds patience) {
  static std::mutex one_wait;  // one hook at a time
  std::lock_guard waiting(one_wait);
  KeyWatch watch;
  watch.released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool hooked = false;
  std::thread watcher(watch_keys, std::ref(watch), ready, std::ref(hooked));
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  if (hooked) {
    WaitForSingleObject(watch.released, static_cast<DWORD>(patience.count()));
    PostThreadMessageW(watch.thread, WM_QUIT, 0, 0);
  }
  watcher.join();
  CloseHandle(watch.released);
  if (hooked) return keys_down_now();
  // Without a hook: the keys' state every 10 ms.
  HeldKeys held = keys_down_now();
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (held.any() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(release_poll);
    held = keys_down_now();
  }
  return held;
}

}  // namespace

void wait_for_shortcut_release() {
  HeldKeys held = keys_down_now();
  if (held.any()) held = wait_for_key_ups(release_patience);
  if (held.control || held.shift) {
    write_stdout_line("the shortcut's keys were still down after 2 s: Control and Shift are let up before the copy");
    release_modifiers(held);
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
