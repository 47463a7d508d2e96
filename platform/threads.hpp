#pragma once
#include <functional>
#include <string_view>

#include "platform/types.hpp"

namespace wendra::platform {

// Debug builds end the process (a fatal error) when `operation` runs off the main thread, the
// thread of the event loop: for operations that touch what only that thread may touch. Release
// builds check nothing.
void assert_main_thread(Backend& backend, std::string_view operation);
// The same for the application's backend (none: nothing to check).
void assert_main_thread(const AppHandle& app, std::string_view operation);

// Writes the message to standard error and ends the process with exit code 101.
[[noreturn]] void fatal_error(std::string_view message);

// Runs a callback of ours where the system enters it (a thread's body, a main-thread task): an
// exception that escapes it is a fatal error naming `where` and the exception's text.
void run_or_end_process(std::string_view where, const std::function<void()>& callback);

// From now on an exception that reaches std::terminate (one escaping a GLib signal handler of
// ours, say) ends the process as a fatal error does, not with an abort. Every event loop's start
// calls it (Backend::build_and_run).
void end_process_on_terminate();

}  // namespace wendra::platform
