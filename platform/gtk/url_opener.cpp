// Opens an address with the desktop's default handler (the browser for web addresses).
#include <gio/gio.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/console.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

// xdg-open either hands the address to the desktop and ends, or runs the browser itself and
// lasts as long as it does: an end within this wait tells whether it found a handler, a run past
// it means a browser is up.
constexpr auto xdg_open_verdict_wait = std::chrono::seconds(2);

std::string take_message(GError* error) {
  std::string message = error && error->message ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

Result<Unit> open_with_xdg_open(const std::string& url) {
  // No shell involved: the address is one argument.
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  GPid child = 0;
  GError* error = nullptr;
  gboolean started = g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                                   GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                   nullptr, nullptr, &child, &error);
  if (!started) return Result<Unit>::failure("xdg-open: " + take_message(error));
  auto deadline = std::chrono::steady_clock::now() + xdg_open_verdict_wait;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) {
      g_spawn_close_pid(child);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return success();
      if (WIFEXITED(status)) {
        return Result<Unit>::failure("xdg-open ended with status " + std::to_string(WEXITSTATUS(status)));
      }
      return Result<Unit>::failure("xdg-open ended by signal " + std::to_string(WTERMSIG(status)));
    }
    if (ended < 0) return success();  // reaped elsewhere: it was started, its verdict is lost
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still running: the browser it started. The main loop reaps it when it ends.
  g_child_watch_add(
      child, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
  return success();
}

}  // namespace

Result<Unit> open_in_default_handler(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return success();
  std::string gio_reason = take_message(error);
  // Without a registered handler GIO gives up; xdg-open knows more desktops.
  auto fallback = open_with_xdg_open(url);
  if (fallback) return fallback;
  return Result<Unit>::failure(gio_reason + "; " + fallback.error());
}

bool open_with_default_handler(const std::string& url) {
  auto opened = open_in_default_handler(url);
  if (!opened) write_stdout_line("Cannot open " + url + ": " + opened.error());
  return opened.ok();
}

}  // namespace wendra::platform::gtk
