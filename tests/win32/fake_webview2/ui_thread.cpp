/*
 * Runs tasks on a chosen thread. thread_window gives each thread a message-only window of one
 * class, registered once. post_task posts a heap copy of a task to that window, and the window
 * procedure takes ownership, runs the task and frees it when the thread's message loop dispatches
 * it.
 */
#include "ui_thread.hpp"

#include <memory>
#include <mutex>

namespace fake_webview2 {
namespace {

constexpr UINT kRunTask = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"FakeWebView2MessageWindow";

HINSTANCE this_module() {
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT looks up this DLL's handle for the window class and windows without adding
  // a load reference.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTask) {
    std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND thread_window() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = this_module();
    window_class.lpszClassName = kWindowClass;
    RegisterClassW(&window_class);
  });
  thread_local HWND window = nullptr;
  // A thread's window is made again if it was destroyed.
  if (!window || !IsWindow(window)) {
    window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), nullptr);
  }
  return window;
}

bool post_task(HWND window, Task task) {
  auto* posted = new Task(std::move(task));
  if (window && PostMessageW(window, kRunTask, 0, reinterpret_cast<LPARAM>(posted))) return true;
  delete posted;
  return false;
}

}  // namespace fake_webview2
