#include <string>

#include "platform/backend.hpp"
#include "platform/threads.hpp"

namespace wendra::platform {

void assert_main_thread([[maybe_unused]] Backend& backend, [[maybe_unused]] std::string_view operation) {
#ifndef NDEBUG
  if (!backend.on_main_thread()) fatal_error(std::string(operation) + " called off the main thread");
#endif
}

void assert_main_thread(const AppHandle& app, std::string_view operation) {
  if (app.backend) assert_main_thread(*app.backend, operation);
}

}  // namespace wendra::platform
