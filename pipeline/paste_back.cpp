#include "pipeline/paste_back.hpp"

#include "pipeline/simulated_keys.hpp"
#include "platform/backend.hpp"

namespace wendra {

void restore_and_paste(const platform::AppHandle& app, platform::WindowHandle target_window) {
  if (target_window == 0) return;
  platform::Backend& desktop = *app.backend;
  // Neither result is looked at: a refused foreground change still gets the paste.
  (void)desktop.restore_window(target_window);
  (void)desktop.set_foreground_window(target_window);
  desktop.sleep_ms(100);
  simulate_paste(app);
}

}  // namespace wendra
