// Simulated keys: the event table of key_events.hpp, asked of the layout of the window in
// front, handed to SendInput in one call. And the wait for the capture shortcut's keys to be up
// before the simulated copy: while the user still holds Shift, Control+C would arrive as
// Control+Shift+C.
#include <chrono>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/win32/desktop_services.hpp"
#include "platform/win32/key_events.hpp"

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

}  // namespace

void wait_for_shortcut_release() {
  HeldKeys held = keys_down_now();
  auto deadline = std::chrono::steady_clock::now() + release_patience;
  while (held.any() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(release_poll);
    held = keys_down_now();
  }
  if (held.control || held.shift) {
    print_line("the shortcut's keys were still down after 2 s: Control and Shift are let up before the copy");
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
