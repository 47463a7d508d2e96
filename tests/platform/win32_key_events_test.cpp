/*
 * Checks how key_events turns a key and a direction into Windows keyboard input records, using a
 * layout built from two lookup tables instead of the system's answers. Control becomes a plain
 * virtual-key event. A letter becomes a scan-code event whose code comes from the layout, so it
 * follows the physical key. A letter with no virtual key falls back to a Unicode event carrying
 * the character, and a missing scan code is sent as zero. A click yields a down and an up record;
 * press and release yield one each.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/win32/key_events.hpp"

namespace wendra::platform::win32 {
namespace {

// A layout as a table: characters to virtual keys, virtual keys to scan codes.
KeyboardLayoutAnswers layout(std::map<char16_t, std::uint16_t> keys, std::map<std::uint16_t, std::uint16_t> scans) {
  KeyboardLayoutAnswers answers;
  // A character absent from the table answers nullopt, as a layout with no key for it would.
  answers.virtual_key = [keys](char16_t character) -> std::optional<std::uint16_t> {
    auto found = keys.find(character);
    if (found == keys.end()) return std::nullopt;
    return found->second;
  };
  answers.scan_code = [scans](std::uint16_t virtual_key) -> std::optional<std::uint16_t> {
    auto found = scans.find(virtual_key);
    if (found == scans.end()) return std::nullopt;
    return found->second;
  };
  return answers;
}

KeyboardEvent event(std::uint16_t virtual_key, std::uint16_t scan, std::uint32_t flags) {
  // The last two fields are fixed at 0 and 100 in every expected record, so rows differ only in
  // key, scan code and flags.
  return KeyboardEvent{input_keyboard, virtual_key, scan, flags, 0, 100};
}

TEST(Win32KeyEvents, FollowTheLayoutOfTheWindowInFront) {
  const Key control{KeyName::control, 0};
  const Key c{KeyName::character, U'c'};
  const Key v{KeyName::character, U'v'};
  auto us = layout({{u'c', 0x43}, {u'v', 0x56}}, {{vk_control, 0x1D}, {0x43, 0x2E}, {0x56, 0x2F}});
  // "v" sits on another physical key (scan code 0x34) in this layout.
  auto moved = layout({{u'c', 0x43}, {u'v', 0x56}}, {{vk_control, 0x1D}, {0x43, 0x24}, {0x56, 0x34}});
  // An empty character table forces the Unicode fallback for every letter, while Control still
  // maps.
  auto cyrillic = layout({}, {{vk_control, 0x1D}});
  auto unmapped = layout({{u'c', 0x43}}, {});

  struct Row {
    const char* name;
    Key key;
    KeyDirection direction;
    KeyboardLayoutAnswers layout;
    std::vector<KeyboardEvent> events;
  };
  const std::vector<Row> rows = {
      {"control press", control, KeyDirection::press, us, {event(0x11, 0x1D, 0)}},
      {"control release", control, KeyDirection::release, us, {event(0x11, 0x1D, keyeventf_keyup)}},
      {"letter click",
       c,
       KeyDirection::click,
       us,
       {event(0x43, 0x2E, keyeventf_scancode), event(0x43, 0x2E, keyeventf_scancode | keyeventf_keyup)}},
      {"letter on another key",
       v,
       KeyDirection::click,
       moved,
       {event(0x56, 0x34, keyeventf_scancode), event(0x56, 0x34, keyeventf_scancode | keyeventf_keyup)}},
      {"no key for the letter",
       c,
       KeyDirection::click,
       cyrillic,
       {event(0, u'c', keyeventf_unicode), event(0, u'c', keyeventf_unicode | keyeventf_keyup)}},
      {"no scan code",
       c,
       KeyDirection::click,
       unmapped,
       {event(0x43, 0, keyeventf_scancode), event(0x43, 0, keyeventf_scancode | keyeventf_keyup)}},
      {"letter press only", v, KeyDirection::press, us, {event(0x56, 0x2F, keyeventf_scancode)}},
  };
  for (const auto& row : rows) EXPECT_EQ(key_events(row.key, row.direction, row.layout), row.events) << row.name;
}

}  // namespace
}  // namespace wendra::platform::win32
