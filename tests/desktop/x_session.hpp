#pragma once
// Processes for the desktop tests: an Xvfb display of their own, helpers around it, and children
// whose standard output the test reads line by line. Every wait is bounded.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wendra::desktop_test {

using namespace std::chrono_literals;

// A started program. Stopping it (or destroying the record) ends it and collects it.
struct Child {
  pid_t pid = -1;
  int stdout_fd = -1;              // -1 unless output was captured
  int stdin_fd = -1;               // -1 unless input is fed
  std::string pending;             // read but not yet returned as lines
  std::vector<std::string> lines;  // every line read so far
  std::optional<int> exit_code;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();
};

// Starts `argv` with extra environment; with `capture` its standard output comes to `stdout_fd`
// (standard error goes to the test's own).
Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {},
            bool capture = false, bool feed = false);
// Writes one line to a fed child's standard input.
void send_line(Child& child, const std::string& line);
// Next line of output, waiting at most `timeout`; nullopt on time-out or end of output.
std::optional<std::string> read_line(Child& child, std::chrono::milliseconds timeout);
// Reads lines until one contains `needle`; returns it, nullopt after `timeout`.
std::optional<std::string> wait_for_line(Child& child, const std::string& needle, std::chrono::milliseconds timeout);
// Lines that arrive within `window`, collected without waiting longer.
std::vector<std::string> drain_lines(Child& child, std::chrono::milliseconds window);
// Waits for the exit; nullopt if it still runs after `timeout`.
std::optional<int> wait_exit(Child& child, std::chrono::milliseconds timeout);
// SIGTERM, then SIGKILL after a short grace period.
void stop(Child& child);

// Runs a command to its end (killed after `timeout`); its output and exit code.
struct Ran {
  int exit_code = -1;
  std::string output;
};
Ran run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 10s);

// An Xvfb server of this process's own, held for its whole life. It takes a free number itself
// (-displayfd), does not reset when its last client leaves (a client that arrives during a reset
// is turned away), and listens on the abstract socket only: the socket files in /tmp/.X11-unix
// are shared with servers in other network namespaces, which take the same numbers and replace
// or remove those files. This process keeps a connection to it and marks its root window, so
// that a server answering on the same number later is told apart. Sets DISPLAY for this process
// and its children; ending the record ends the server.
struct XServer {
  Child server;
  std::string display;  // ":N"

  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  XServer(XServer&& other) noexcept = default;
  XServer& operator=(XServer&& other) noexcept = default;
  ~XServer();
};
// Throws std::runtime_error saying why when the server does not come up.
XServer start_xvfb();

// "" while the display is still this process's own: its Xvfb runs, the connection held since the
// start answers, and a new client on the display reaches the server that carries the mark.
// Otherwise what went wrong.
std::string x_server_problem();
// Throws std::runtime_error("<before>: <problem>") unless the display is still this process's own.
void require_own_x_server(const std::string& before);

// openbox as the window manager, once it manages the display: the root window's
// _NET_SUPPORTING_WM_CHECK names a live window that names itself. Checks the server first;
// throws std::runtime_error saying why when openbox ends or never announces itself.
Child start_openbox();

// Environment for GTK programs that need no session bus.
std::map<std::string, std::string> no_bus_environment();

// Milliseconds left until `deadline`, 0 once it has passed: a bound for poll().
int remaining_ms(std::chrono::steady_clock::time_point deadline);

// Polls `check` every 20 ms until it holds or `timeout` passes.
template <class Check>
bool eventually(Check check, std::chrono::milliseconds timeout = 5s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    struct timespec pause {
      0, 20'000'000
    };
    nanosleep(&pause, nullptr);
  }
}

// xdotool helpers (the user's keyboard and mouse).
std::string xdotool(const std::vector<std::string>& arguments);
// Window ids whose name matches `name` exactly (as xdotool search --name ^name$ finds them).
std::vector<std::string> windows_named(const std::string& name, bool only_visible = true);

}  // namespace wendra::desktop_test
