#pragma once
// The keyboard simulator: one per key sequence, releasing what it still holds when released.
#include <vector>

#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

struct KeyboardSimulator {
  std::vector<Key> held;  // pressed and not yet released
  bool open = false;
};

Result<KeyboardSimulator> create_keyboard_simulator();
// One key action, sent as one injection call. False when the system refused it.
[[nodiscard]] bool send_key(KeyboardSimulator& simulator, const Key& key, KeyDirection direction);
// Releases every key still held, then the simulator.
void release_keyboard_simulator(KeyboardSimulator& simulator);

void wait_for_shortcut_release();

}  // namespace wendra::platform
