#pragma once
#include <functional>

namespace wendra::platform {

// A detached worker thread; a thread the system refuses to start is fatal ("failed to spawn thread").
void spawn_worker(std::function<void()> work);
// One detached task on the asynchronous run time.
void spawn_task(std::function<void()> task);

// Writes the message to standard error and ends the process with exit code 101.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace wendra::platform
