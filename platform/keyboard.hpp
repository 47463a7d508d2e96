#pragma once
// The keyboard simulator: one per key sequence, releasing what it still holds when released.
#include <memory>
#include <vector>

#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

struct KeyboardSimulator {
  std::shared_ptr<Backend> backend;  // whose key injection it sends through
  std::vector<Key> held;             // pressed and not yet released
  bool open = false;
};

Result<KeyboardSimulator> create_keyboard_simulator(std::shared_ptr<Backend> backend);
// One key action, sent as one injection call. False when the system refused it.
[[nodiscard]] bool send_key(KeyboardSimulator& simulator, const Key& key, KeyDirection direction);
// Releases every key still held, then the simulator.
void release_keyboard_simulator(KeyboardSimulator& simulator);

}  // namespace wendra::platform
