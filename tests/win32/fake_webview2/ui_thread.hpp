#pragma once
// Calls back on a thread's own message loop, as the runtime does: each thread that starts work gets
// a hidden message-only window, and tasks posted to it run from that thread's loop, never inside the
// call that posted them.
#include <windows.h>

#include <functional>

namespace fake_webview2 {

using Task = std::function<void()>;

// The calling thread's window, made on first use.
HWND thread_window();
// Runs `task` on the window's thread; false (and the task dropped) when the window is gone.
bool post_task(HWND window, Task task);

}  // namespace fake_webview2
