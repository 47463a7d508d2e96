#include "platform/keyboard.hpp"

#include "platform/backend.hpp"

namespace wendra::platform {

Result<KeyboardSimulator> create_keyboard_simulator() {
  if (auto opened = current_backend()->open_key_injection(); !opened) {
    return Result<KeyboardSimulator>::failure(opened.error());
  }
  KeyboardSimulator simulator;
  simulator.open = true;
  return simulator;
}

bool send_key(KeyboardSimulator& simulator, const Key& key, KeyDirection direction) {
  auto backend = current_backend();
  bool sent = backend->inject_key(key, direction);
  if (!sent) return false;
  if (direction == KeyDirection::press) {
    simulator.held.push_back(key);
  } else if (direction == KeyDirection::release) {
    std::erase(simulator.held, key);
  }
  return true;
}

void release_keyboard_simulator(KeyboardSimulator& simulator) {
  if (!simulator.open) return;
  auto backend = current_backend();
  for (auto it = simulator.held.rbegin(); it != simulator.held.rend(); ++it) {
    backend->inject_key(*it, KeyDirection::release);
  }
  simulator.held.clear();
  simulator.open = false;
}

void wait_for_shortcut_release() { current_backend()->wait_for_shortcut_release(); }

}  // namespace wendra::platform
