// Main-thread tasks: one queue drained on the message loop through one message-only window, so
// tasks run in the order posted whichever thread posted them. The same window carries the hot key.
#include "platform/console.hpp"
#include "platform/page/task_queue.hpp"
#include "platform/win32/desktop_services.hpp"
#include "platform/win32/shell_state.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr UINT drain_message = WM_APP + 1;
constexpr UINT quit_message = WM_APP + 2;
constexpr const wchar_t* window_class = L"WendraMainThread";

LRESULT CALLBACK message_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == drain_message) {
    // The window carries its shell, as the GTK shell's idle source does.
    if (auto* shell = reinterpret_cast<ShellState*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      drain_task_queue(shell->tasks);
      return 0;
    }
  }
  if (message == quit_message) {
    PostQuitMessage(0);
    return 0;
  }
  if (handle_hotkey_message(window, message, wparam)) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Result<HWND> create_message_window(ShellState& state) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = message_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = window_class;
  RegisterClassExW(&type);
  HWND window = CreateWindowExW(0, window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  if (!window)
    return Result<HWND>::failure("cannot create the message window (error " + std::to_string(GetLastError()) + ")");
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  state.message_window = window;
  return window;
}

bool post_task(ShellState& state, std::function<void()> task) {
  if (!state.message_window) return false;
  TaskPosted posted = queue_task(state.tasks, std::move(task));
  // Never run inline, even when posted from the main thread.
  if (posted == TaskPosted::schedule_drain && !PostMessageW(state.message_window, drain_message, 0, 0)) {
    // The thread's message queue is full (or the window has gone): the task stays queued, and the
    // next post schedules the drain again instead of finding it pending for ever.
    DWORD error = GetLastError();
    drain_not_scheduled(state.tasks);
    write_stdout_line("main-thread tasks could not be scheduled (error " + std::to_string(error) +
                      "); retrying with the next");
  }
  return posted != TaskPosted::refused;
}

void close_task_queue(ShellState& state) { platform::close_task_queue(state.tasks); }

void end_message_loop(ShellState& state) { PostMessageW(state.message_window, quit_message, 0, 0); }

void run_message_loop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace wendra::platform::win32
