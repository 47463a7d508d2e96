#include "pipeline/paste_back.hpp"

#include "pipeline/simulated_keys.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"

namespace wendra {

void restore_and_paste(platform::WindowHandle target_window) {
  if (target_window == 0) return;
  // Neither result is looked at: a refused foreground change still gets the paste.
  (void)platform::restore_window(target_window);
  (void)platform::set_foreground_window(target_window);
  platform::sleep_ms(100);
  simulate_paste();
}

}  // namespace wendra
