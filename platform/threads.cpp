#include "platform/threads.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend.hpp"

namespace wendra::platform {

void spawn_worker(std::function<void()> work) { current_backend()->spawn_worker(std::move(work)); }
void spawn_task(std::function<void()> task) { current_backend()->spawn_task(std::move(task)); }

void assert_main_thread([[maybe_unused]] Backend& backend, [[maybe_unused]] std::string_view operation) {
#ifndef NDEBUG
  if (!backend.on_main_thread()) fatal_error(std::string(operation) + " called off the main thread");
#endif
}

void assert_main_thread(const AppHandle& app, std::string_view operation) {
  if (app.backend) assert_main_thread(*app.backend, operation);
}

void fatal_error(std::string_view message) {
  std::string text(message);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(101);
}

}  // namespace wendra::platform
