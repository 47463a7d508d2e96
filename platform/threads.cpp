#include "platform/threads.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend.hpp"

namespace wendra::platform {

void spawn_worker(std::function<void()> work) { current_backend()->spawn_worker(std::move(work)); }
void spawn_task(std::function<void()> task) { current_backend()->spawn_task(std::move(task)); }

void fatal_error(std::string_view message) {
  std::string text(message);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(101);
}

}  // namespace wendra::platform
