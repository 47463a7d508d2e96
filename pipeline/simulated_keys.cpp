#include "pipeline/simulated_keys.hpp"

#include "platform/backend.hpp"
#include "platform/keyboard.hpp"

namespace wendra {

namespace {

// Control press, the character's click, Control release. A refused action does not stop the
// next one; releasing the simulator lets go of a Control whose release was refused.
void send_control_chord(const platform::AppHandle& app, char32_t character) {
  auto created = platform::create_keyboard_simulator(app.backend);
  if (!created) {
    app.backend->print_line("Failed to initialise the keyboard simulator: " + created.error());
    return;
  }
  platform::KeyboardSimulator& simulator = created.value();
  const platform::Key control{platform::KeyName::control, 0};
  (void)platform::send_key(simulator, control, platform::KeyDirection::press);
  (void)platform::send_key(simulator, platform::Key{platform::KeyName::character, character},
                           platform::KeyDirection::click);
  (void)platform::send_key(simulator, control, platform::KeyDirection::release);
  platform::release_keyboard_simulator(simulator);
}

}  // namespace

void simulate_copy(const platform::AppHandle& app) { send_control_chord(app, U'c'); }
void simulate_paste(const platform::AppHandle& app) { send_control_chord(app, U'v'); }

}  // namespace wendra
