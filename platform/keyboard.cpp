#include "platform/keyboard.hpp"

#include "platform/backend.hpp"

namespace wendra::platform {

Result<KeyboardSimulator> create_keyboard_simulator(std::shared_ptr<Backend> backend) {
  if (auto opened = backend->open_key_injection(); !opened) {
    return Result<KeyboardSimulator>::failure(opened.error());
  }
  KeyboardSimulator simulator;
  simulator.backend = std::move(backend);
  simulator.open = true;
  return simulator;
}

bool send_key(KeyboardSimulator& simulator, const Key& key, KeyDirection direction) {
  if (!simulator.backend->inject_key(key, direction)) return false;
  if (direction == KeyDirection::press) {
    simulator.held.push_back(key);
  } else if (direction == KeyDirection::release) {
    std::erase(simulator.held, key);
  }
  return true;
}

void release_keyboard_simulator(KeyboardSimulator& simulator) {
  if (!simulator.open) return;
  for (auto it = simulator.held.rbegin(); it != simulator.held.rend(); ++it) {
    // A refused release has nothing left to try: the simulator lets go of the key either way.
    (void)simulator.backend->inject_key(*it, KeyDirection::release);
  }
  simulator.held.clear();
  simulator.open = false;
}

}  // namespace wendra::platform
