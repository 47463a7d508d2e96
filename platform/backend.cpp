#include "platform/backend.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/threads.hpp"

namespace wendra::platform {

namespace {
std::mutex installed_mutex;
std::shared_ptr<Backend> installed;

std::string exception_text(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

// Anything that escapes the catches below (a GLib signal handler of ours, say) reaches
// std::terminate: it ends the process as every fatal error does, not with an abort.
[[noreturn]] void end_on_terminate() {
  std::exception_ptr thrown = std::current_exception();
  if (!thrown) fatal_error("terminate called without an active exception");
  fatal_error("uncaught exception: " + exception_text(thrown));
}
}  // namespace

void run_or_end_process(std::string_view where, const std::function<void()>& callback) {
  try {
    callback();
  } catch (...) {
    fatal_error("uncaught exception in " + std::string(where) + ": " +
                exception_text(std::current_exception()));
  }
}

// Every process installs its backend first, so this is where std::terminate becomes fatal.
void install_backend(std::shared_ptr<Backend> backend) {
  std::set_terminate(end_on_terminate);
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
    std::thread([work = std::move(work)] { run_or_end_process("a worker thread", work); }).detach();
  } catch (const std::system_error&) {
    fatal_error("failed to spawn thread");
  }
}

void Backend::spawn_task(std::function<void()> task) {
  spawn_worker([task = std::move(task)] { run_or_end_process("the update task", task); });
}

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
