/*
 * Turns escaping failures into one kind of ending: a message on standard error and exit code 101.
 * Exceptions from callbacks and from std::terminate are both read as text by exception_text and
 * passed to fatal_error. The terminate path applies only after end_process_on_terminate installs
 * its handler.
 */
#include "platform/threads.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/backend.hpp"

namespace wendra::platform {

namespace {

std::string exception_text(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

[[noreturn]] void end_on_terminate() {
  std::exception_ptr thrown = std::current_exception();
  // std::terminate can run with no exception in flight, and rethrowing a null exception_ptr is
  // undefined, so that case gets its own message.
  if (!thrown) fatal_error("terminate called without an active exception");
  fatal_error("uncaught exception: " + exception_text(thrown));
}

}  // namespace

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
  // _Exit skips atexit handlers, static destructors and stream flushing, hence the flushes by hand
  // just before it.
  std::_Exit(101);
}

void run_or_end_process(std::string_view where, const std::function<void()>& callback) {
  try {
    callback();
  } catch (...) {
    fatal_error("uncaught exception in " + std::string(where) + ": " + exception_text(std::current_exception()));
  }
}

void end_process_on_terminate() { std::set_terminate(end_on_terminate); }

}  // namespace wendra::platform
