#pragma once
// A thread nobody joins. On Windows it is a thread of the C run time's own, not a std::thread:
// mingw-w64's winpthreads (10.0) reuses the record of a std::thread that ended before detach() was
// called while that thread's exit callback may still write to it, so the next thread started can
// find its function or argument wiped (it crashes at start, or runs nothing at all).
#include <functional>

namespace wendra::platform {

// Starts `body` on a thread of its own; false when the system refuses a thread.
[[nodiscard]] bool start_detached_thread(std::function<void()> body);

}  // namespace wendra::platform
