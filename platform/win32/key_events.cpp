/*
 * Turns one key action into plain KeyboardEvent records. Control is sent as its virtual key. A
 * character that the layout types is sent as its virtual key with the scan-code flag. Any other
 * character is sent as its UTF-16 units with the Unicode flag. The layout's answers are optional
 * callbacks, and a missing one counts as no answer.
 */
#include "platform/win32/key_events.hpp"

namespace wendra::platform::win32 {

namespace {

// A direction other than release sends a down event and one other than press sends an up event, so
// any third direction sends both, down first.
bool sends_down(KeyDirection direction) { return direction != KeyDirection::release; }
bool sends_up(KeyDirection direction) { return direction != KeyDirection::press; }

std::uint16_t scan_code_of(std::uint16_t virtual_key, const KeyboardLayoutAnswers& layout) {
  // A missing callback or a key with no scan code gives scan code 0.
  auto scan = layout.scan_code ? layout.scan_code(virtual_key) : std::nullopt;
  return scan.value_or(0);
}

// The UTF-16 units of a character: one, or a surrogate pair outside the basic plane.
std::vector<char16_t> utf16_units(char32_t character) {
  // For U+1F600 the offset is 0xF600, giving 0xD83D and 0xDE00.
  if (character < 0x10000) return {static_cast<char16_t>(character)};
  char32_t offset = character - 0x10000;
  return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

void add_key(std::vector<KeyboardEvent>& events, std::uint16_t virtual_key, std::uint16_t scan, std::uint32_t flags,
             KeyDirection direction) {
  if (sends_down(direction)) events.push_back(KeyboardEvent{.virtual_key = virtual_key, .scan = scan, .flags = flags});
  if (sends_up(direction)) {
    events.push_back(KeyboardEvent{.virtual_key = virtual_key, .scan = scan, .flags = flags | keyeventf_keyup});
  }
}

}  // namespace

std::vector<KeyboardEvent> key_events(const Key& key, KeyDirection direction, const KeyboardLayoutAnswers& layout) {
  std::vector<KeyboardEvent> events;
  if (key.name == KeyName::control) {
    add_key(events, vk_control, scan_code_of(vk_control, layout), 0, direction);
    return events;
  }
  std::optional<std::uint16_t> virtual_key;
  // The layout is asked only about characters in the basic plane, since its query takes a single
  // UTF-16 unit.
  if (key.character < 0x10000 && layout.virtual_key)
    virtual_key = layout.virtual_key(static_cast<char16_t>(key.character));
  if (virtual_key) {
    add_key(events, *virtual_key, scan_code_of(*virtual_key, layout), keyeventf_scancode, direction);
    return events;
  }
  // No key of this layout types the character: send the character itself.
  if (sends_down(direction)) {
    for (char16_t unit : utf16_units(key.character)) {
      events.push_back(KeyboardEvent{.virtual_key = 0, .scan = unit, .flags = keyeventf_unicode});
    }
  }
  if (sends_up(direction)) {
    for (char16_t unit : utf16_units(key.character)) {
      events.push_back(KeyboardEvent{.virtual_key = 0, .scan = unit, .flags = keyeventf_unicode | keyeventf_keyup});
    }
  }
  return events;
}

}  // namespace wendra::platform::win32
