#pragma once
// The keyboard events that one key action of the simulator sends on Windows, as plain data: the
// Windows backend asks the foreground window's layout for its answers, calls this, and hands
// the events to SendInput in one call. No Windows header is needed here.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/types.hpp"

namespace wendra::platform::win32 {

// The values of the Windows constants used in the events.
inline constexpr std::uint32_t input_keyboard = 1;  // INPUT_KEYBOARD
inline constexpr std::uint16_t vk_control = 0x11;   // VK_CONTROL
inline constexpr std::uint32_t keyeventf_keyup = 0x0002;
inline constexpr std::uint32_t keyeventf_unicode = 0x0004;
inline constexpr std::uint32_t keyeventf_scancode = 0x0008;
// Carried by every event the simulator sends, so programs watching low-level input can tell.
inline constexpr std::uintptr_t simulator_extra_info = 100;

struct KeyboardEvent {
  std::uint32_t type = input_keyboard;
  std::uint16_t virtual_key = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extra_info = simulator_extra_info;
  bool operator==(const KeyboardEvent&) const = default;
};

// What the keyboard layout of the window in front answers.
struct KeyboardLayoutAnswers {
  // MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC_EX); nullopt when it has no scan code (0).
  std::function<std::optional<std::uint16_t>(std::uint16_t virtual_key)> scan_code;
  // The virtual key (low byte of VkKeyScanExW) that types the character; nullopt for -1.
  std::function<std::optional<std::uint16_t>(char16_t character)> virtual_key;
};

std::vector<KeyboardEvent> key_events(const Key& key, KeyDirection direction, const KeyboardLayoutAnswers& layout);

}  // namespace wendra::platform::win32
