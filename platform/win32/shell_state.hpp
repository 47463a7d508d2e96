#pragma once
// What the Win32 shell keeps while it runs, and the functions of its files over it.
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_context.hpp"
#include "platform/types.hpp"
#include "platform/win32/win32_backend.hpp"

namespace wendra::platform::win32 {

struct ShellState {
  ShellOptions options;
  Builder builder;
  std::shared_ptr<const AppContext> context;
  std::weak_ptr<Backend> backend;
  DWORD main_thread = 0;

  // The message-only window that carries main-thread tasks and the hot key.
  HWND message_window = nullptr;
  // Windows by label; only touched on the main thread.
  std::map<std::string, HWND> windows;

  // Readable from any thread.
  std::mutex mutex;
  std::set<std::string> live_labels;
  std::deque<std::function<void()>> tasks;
  bool loop_ended = false;
  std::optional<int> exit_code;
  bool restart_requested = false;
  // Links of the program's URL scheme: the latest hand-over, none before any.
  std::optional<std::string> current_link;

  bool on_main_thread() const { return GetCurrentThreadId() == main_thread; }
  AppHandle app_handle() const;
};

// main_thread_queue.cpp: tasks posted from any thread, run on the message loop in order.
Result<HWND> create_message_window(ShellState& state);
bool post_task(ShellState& state, std::function<void()> task);
void close_task_queue(ShellState& state);
// The message loop; returns when exit_app or restart_app ended it.
void run_message_loop();
// Ends the loop from any thread.
void end_message_loop(ShellState& state);

// app_windows.cpp: the configured windows.
void create_windows(ShellState& state);
bool show_app_window(ShellState& state, const std::string& label);
bool hide_app_window(ShellState& state, const std::string& label);
bool focus_app_window(ShellState& state, const std::string& label);

// single_instance.cpp: true in the first instance (which then listens for later starts);
// false in a later one, which has handed over its link (or asked to show main).
bool claim_single_instance(const AppContext& context, const std::optional<std::string>& link,
                           std::function<void(std::optional<std::string>)> on_handed);
// The first command-line argument that is a link of the program's URL scheme.
std::optional<std::string> link_from_command_line(const AppContext& context);
std::vector<std::string> process_arguments();

}  // namespace wendra::platform::win32
