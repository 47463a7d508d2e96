#include "platform/backend.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/threads.hpp"

namespace wendra::platform {

namespace {
std::mutex installed_mutex;
std::shared_ptr<Backend> installed;
}  // namespace

void install_backend(std::shared_ptr<Backend> backend) {
  std::lock_guard guard(installed_mutex);
  installed = std::move(backend);
}

std::shared_ptr<Backend> current_backend() {
  std::lock_guard guard(installed_mutex);
  if (!installed) fatal_error("no platform backend installed");
  return installed;
}

void Backend::spawn_worker(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    fatal_error("failed to spawn thread");
  }
}

void Backend::spawn_task(std::function<void()> task) { spawn_worker(std::move(task)); }

void Backend::print_line(std::string_view line) {
  // One write per line so lines from several threads never mix.
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Backend::sleep_ms(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace wendra::platform
