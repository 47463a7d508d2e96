/*
 * Starts and supervises child processes for the desktop tests, reading their standard output line
 * by line with bounded waits, and brings up a private Xvfb display with openbox on it. Each Child
 * owns a pid that leads its own process group, plus its pipe ends: spawn creates it, read_line
 * buffers output into pending and lines, wait_exit and collect reap it, and stop ends the group
 * before closing the pipes. The file-scope record held, guarded by its mutex, keeps the Xvfb pid,
 * display, random mark and an open connection from start_xvfb until that XServer is destroyed, and
 * x_server_problem checks all of them again on each call. start_openbox needs start_xvfb to have
 * run first.
 */
#include "tests/desktop/x_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>

namespace wendra::desktop_test {

namespace {

using clock = std::chrono::steady_clock;

// Returns true once there is no process or its exit_code is set, and false while it runs. WNOWAIT
// leaves the zombie in place so its pid stays reserved while its group is killed, and waitpid then
// reaps it. For example, a child killed by SIGTERM gets exit_code 128 + 15 = 143.
bool collect(Child& child, bool block) {
  if (child.pid <= 0 || child.exit_code) return true;
  siginfo_t info{};
  if (waitid(P_PID, child.pid, &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) != 0) {
    // Any other error, such as EINTR, counts as still running, so callers poll again.
    if (errno != ECHILD) return false;
    child.exit_code = -1;  // collected elsewhere: what it ended with is unknown
    return true;
  }
  // With WNOHANG and no change, waitid succeeds but leaves si_pid at zero, so this is the
  // still-running case.
  if (info.si_pid != child.pid) return false;
  // Until it is collected its number names no other process group: end what it left behind in
  // its own group now (later the number may belong to another suite's process).
  kill(-child.pid, SIGKILL);
  int status = 0;
  waitpid(child.pid, &status, 0);
  child.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace

// poll treats a negative timeout as "wait forever", so a passed deadline must become 0. The value
// is truncated, so 1.9 ms left gives 1.
int remaining_ms(clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// *this starts default-initialised with pid -1, so the stop inside the assignment touches no
// process and closes no descriptor.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The process this record held is ended and reaped before the new one is taken over, so
    // overwriting a Child never leaves a process running.
    stop(*this);
    pid = other.pid;
    stdout_fd = other.stdout_fd;
    stdin_fd = other.stdin_fd;
    pending = std::move(other.pending);
    lines = std::move(other.lines);
    exit_code = other.exit_code;
    // The source keeps -1 everywhere, so its destructor's stop does nothing to the process that
    // now belongs to *this.
    other.pid = -1;
    other.stdout_fd = -1;
    other.stdin_fd = -1;
  }
  return *this;
}

Child::~Child() { stop(*this); }

Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment, bool capture,
            bool feed) {
  int pipe_fds[2] = {-1, -1};
  int input_fds[2] = {-1, -1};
  // Both pipes are close-on-exec; dup2 clears that flag on the copies, so only stdout and stdin
  // reach the new program.
  if (capture && pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (feed && pipe2(input_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);                     // its own group, so stopping it reaches what it starts
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // and it ends with the test even when the test is killed
    if (capture) dup2(pipe_fds[1], STDOUT_FILENO);
    if (feed) dup2(input_fds[0], STDIN_FILENO);
    // This runs after fork, so the variables change only the child's environment.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    // execvp takes non-const pointers but does not modify the strings.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when exec failed; 127 is the shell's code for a command that cannot be run.
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  // The parent sets the group as well, so kill(-pid) works whichever process runs first after
  // fork.
  setpgid(pid, pid);
  Child child;
  child.pid = pid;
  if (capture) {
    // With the parent's write end closed, read sees end of file once the child and its descendants
    // close theirs.
    close(pipe_fds[1]);
    child.stdout_fd = pipe_fds[0];
  }
  if (feed) {
    close(input_fds[0]);
    child.stdin_fd = input_fds[1];
  }
  return child;
}

// Lines already complete in pending come back without polling. Otherwise it polls until the
// deadline, appends up to 4096 bytes and looks again. With pending "a\nb" it returns "a" and keeps
// "b".
std::optional<std::string> read_line(Child& child, std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  while (true) {
    if (auto end = child.pending.find('\n'); end != std::string::npos) {
      std::string line = child.pending.substr(0, end);
      child.pending.erase(0, end + 1);
      child.lines.push_back(line);
      return line;
    }
    if (child.stdout_fd < 0) return std::nullopt;
    pollfd waiting{child.stdout_fd, POLLIN, 0};
    int ready = poll(&waiting, 1, remaining_ms(deadline));
    // On time-out or a poll error, any partial line stays in pending for a later call.
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t got = read(child.stdout_fd, buffer, sizeof buffer);
    // At end of file or a read error, the descriptor is closed. Text left without a newline comes
    // back as a last line, and every later call returns nullopt.
    if (got <= 0) {
      close(child.stdout_fd);
      child.stdout_fd = -1;
      if (!child.pending.empty()) {
        child.lines.push_back(child.pending);
        return std::exchange(child.pending, std::string());
      }
      return std::nullopt;
    }
    child.pending.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> wait_for_line(Child& child, const std::string& needle, std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  while (true) {
    // Each read gets only what is left of the whole timeout. Lines that do not match are dropped
    // here but stay recorded in child.lines.
    auto line = read_line(child, std::chrono::milliseconds(remaining_ms(deadline)));
    if (!line) return std::nullopt;
    if (line->find(needle) != std::string::npos) return line;
  }
}

std::vector<std::string> drain_lines(Child& child, std::chrono::milliseconds window) {
  std::vector<std::string> got;
  auto deadline = clock::now() + window;
  while (auto line = read_line(child, std::chrono::milliseconds(remaining_ms(deadline)))) got.push_back(*line);
  return got;
}

// Checks every 10 ms without blocking; a zero timeout checks once. For a record with no process,
// collect returns true and this gives whatever exit_code holds, possibly nullopt.
std::optional<int> wait_exit(Child& child, std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  while (!collect(child, false)) {
    if (clock::now() >= deadline) return std::nullopt;
    usleep(10'000);
  }
  return child.exit_code;
}

void stop(Child& child) {
  if (child.pid > 0 && !collect(child, false)) {
    // The group signal reaches what the child started. The direct one reaches the child even if it
    // left that group.
    kill(-child.pid, SIGTERM);
    kill(child.pid, SIGTERM);
    if (!wait_exit(child, 2s)) {
      kill(-child.pid, SIGKILL);
      kill(child.pid, SIGKILL);
      // Blocks only after SIGKILL, which cannot be caught.
      collect(child, true);
    }
  }
  // exit_code is kept, so a later wait_exit on the record still reports how the process ended.
  child.pid = -1;
  if (child.stdout_fd >= 0) close(child.stdout_fd);
  if (child.stdin_fd >= 0) close(child.stdin_fd);
  child.stdout_fd = -1;
  child.stdin_fd = -1;
}

void send_line(Child& child, const std::string& line) {
  std::string text = line + "\n";
  // Does nothing unless input is fed. There is a single write whose result is ignored, so a
  // partial write is not retried.
  if (child.stdin_fd >= 0) (void)!write(child.stdin_fd, text.data(), text.size());
}

Ran run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  // Output is read until end of file or the deadline. The exit gets an extra 100 ms beyond what is
  // left, so a process that has just closed its output can still be reaped. A process still
  // running gives -1 and is then stopped. Every line, including an unterminated last one, gains
  // "\n".
  Child child = spawn(argv, {}, true);
  Ran ran;
  auto deadline = clock::now() + timeout;
  while (auto line = read_line(child, std::chrono::milliseconds(remaining_ms(deadline)))) ran.output += *line + "\n";
  auto code = wait_exit(child, std::chrono::milliseconds(remaining_ms(deadline) + 100));
  ran.exit_code = code.value_or(-1);
  stop(child);
  return ran;
}

namespace {

// The server this process started, and what tells it apart from another on the same number.
struct HeldServer {
  // Guards every field below. Each function that reads or writes held takes it.
  std::mutex mutex;
  pid_t pid = -1;
  std::string display;
  // A random string written to the root window of this server.
  std::string mark;
  xcb_connection_t* connection = nullptr;  // open for the server's whole life
};
// One per process: a second start_xvfb replaces what the first one recorded.
HeldServer held;

constexpr const char* mark_property = "_WENDRA_TEST_SERVER";

// Creates the atom when absent (only_if_exists is 0). A failed reply gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  auto reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return found;
}

// The first screen's root; Xvfb is started with screen 0 only.
xcb_window_t root_of(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The property's value as bytes; nullopt when the window is gone or the property is not there.
std::optional<std::string> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                                    xcb_atom_t type) {
  // long_length 256 counts 32-bit units, so at most 1024 bytes are read. A property of another
  // type also gives nullopt.
  auto reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 256), nullptr);
  if (!reply) return std::nullopt;
  std::optional<std::string> value;
  if (reply->type == type) {
    auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
    value = std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return value;
}

std::string new_mark() {
  std::random_device random;
  // Pid plus two unsigned values from random_device, joined as text.
  return std::to_string(getpid()) + "-" + std::to_string(random()) + std::to_string(random());
}

// How the process `pid` ended, "" while it runs (it stays uncollected).
std::string ending_of(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT keeps the process uncollected, so the Child's own collect still gets its status. An
  // error means something else already reaped it.
  if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return "it was collected";
  if (info.si_pid != pid) return "";
  // si_status holds the exit code for CLD_EXITED and the signal number otherwise.
  return info.si_code == CLD_EXITED ? "exit code " + std::to_string(info.si_status)
                                    : "signal " + std::to_string(info.si_status);
}

// The caller must hold held.mutex. Checks run from cheapest to dearest: record, process, DISPLAY,
// the held connection's error state, a round trip on it, and last a fresh connection's view of the
// root mark.
std::string problem_locked() {
  if (held.pid <= 0 || !held.connection) return "this process has no X server of its own";
  if (std::string ended = ending_of(held.pid); !ended.empty())
    return "Xvfb on " + held.display + " ended (" + ended + ")";
  const char* display = std::getenv("DISPLAY");
  if (!display || held.display != display)
    return std::string("DISPLAY is ") + (display ? display : "unset") + ", not " + held.display;
  if (xcb_connection_has_error(held.connection)) return "the connection held to " + held.display + " broke";
  auto focus = xcb_get_input_focus_reply(held.connection, xcb_get_input_focus(held.connection), nullptr);
  if (!focus) return "Xvfb on " + held.display + " no longer answers the connection held to it";
  std::free(focus);
  // What every other client does: a new connection on the number.
  xcb_connection_t* fresh = xcb_connect(held.display.c_str(), nullptr);
  std::string problem;
  if (xcb_connection_has_error(fresh)) {
    problem = "a new client cannot connect to " + held.display;
  } else if (property(fresh, root_of(fresh), atom(fresh, mark_property), XCB_ATOM_STRING) != held.mark) {
    problem = "a new client on " + held.display + " reaches another X server (its root window lacks this one's mark)";
  }
  xcb_disconnect(fresh);
  return problem;
}

}  // namespace

XServer::~XServer() {
  if (server.pid > 0) {
    std::lock_guard guard(held.mutex);
    // Only forgets held while it still names this server, so destroying an older or moved-from
    // record (pid -1) leaves a newer server's entry alone.
    if (held.pid == server.pid) {
      if (held.connection) xcb_disconnect(held.connection);
      held.connection = nullptr;
      held.pid = -1;
    }
  }
  // `server` ends the Xvfb itself.
}

XServer start_xvfb() {
  int pipe_fds[2];
  // A plain pipe: the write end must survive exec so that Xvfb can write its number to the
  // descriptor given in -displayfd.
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);  // only the write end goes to Xvfb
  XServer x;
  x.server = spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x800x24", "-nolisten",
                    "tcp", "-nolisten", "unix", "-noreset"});
  // Without the parent's copy of the write end, read returns end of file if Xvfb exits without
  // writing a number.
  close(pipe_fds[1]);
  // Xvfb writes its number once it listens; a cold start under load can take a while.
  std::string number;
  pollfd waiting{pipe_fds[0], POLLIN, 0};
  auto deadline = clock::now() + 60s;
  // Stops at a newline, end of file or 60 s, whichever comes first.
  while (number.find('\n') == std::string::npos && poll(&waiting, 1, remaining_ms(deadline)) > 0) {
    char buffer[32];
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  if (number.find('\n') == std::string::npos) {
    std::string ended = ending_of(x.server.pid);
    throw std::runtime_error("Xvfb gave no display number " +
                             (ended.empty() ? std::string("within 60 s") : "and ended (" + ended + ")"));
  }
  // "12\n" becomes "12", giving display ":12".
  number.erase(number.find('\n'));
  x.display = ":" + number;

  // xcb_connect returns a connection object even on failure, so it must still be disconnected.
  xcb_connection_t* connection = xcb_connect(x.display.c_str(), nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    throw std::runtime_error("Xvfb reported " + x.display + " but accepts no client there");
  }
  std::string mark = new_mark();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root_of(connection), atom(connection, mark_property),
                      XCB_ATOM_STRING, 8, static_cast<uint32_t>(mark.size()), mark.data());
  // The round trip makes sure the property change has been applied before any other client looks
  // at the root.
  auto focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);  // a round trip
  std::free(focus);
  {
    std::lock_guard guard(held.mutex);
    // Closes any connection held for an earlier server.
    if (held.connection) xcb_disconnect(held.connection);
    held.pid = x.server.pid;
    held.display = x.display;
    held.mark = mark;
    held.connection = connection;
  }
  setenv("DISPLAY", x.display.c_str(), 1);
  // Runs every check, including a fresh client seeing the mark, before the record is handed out.
  require_own_x_server("Xvfb on " + x.display + " is not this process's own");
  return x;
}

std::string x_server_problem() {
  std::lock_guard guard(held.mutex);
  return problem_locked();
}

void require_own_x_server(const std::string& before) {
  if (std::string problem = x_server_problem(); !problem.empty()) throw std::runtime_error(before + ": " + problem);
}

namespace {

// The window manager's announcement: the root's _NET_SUPPORTING_WM_CHECK names a window that
// exists and names itself (one left behind by a window manager that ended names a dead window).
bool window_manager_announced() {
  std::lock_guard guard(held.mutex);
  if (!held.connection) return false;
  xcb_atom_t check = atom(held.connection, "_NET_SUPPORTING_WM_CHECK");
  auto on_root = property(held.connection, root_of(held.connection), check, XCB_ATOM_WINDOW);
  // The value must be exactly one window id.
  if (!on_root || on_root->size() != sizeof(xcb_window_t)) return false;
  xcb_window_t window = 0;
  std::memcpy(&window, on_root->data(), sizeof window);
  // A window that no longer exists gives no reply, hence nullopt, so a dead window fails this
  // comparison.
  return property(held.connection, window, check, XCB_ATOM_WINDOW) == on_root;
}

void forget_window_manager() {
  std::lock_guard guard(held.mutex);
  if (!held.connection) return;
  // Removes any earlier announcement so that only openbox's own can end the wait below. The round
  // trip applies the removal before openbox starts.
  xcb_delete_property(held.connection, root_of(held.connection), atom(held.connection, "_NET_SUPPORTING_WM_CHECK"));
  auto focus = xcb_get_input_focus_reply(held.connection, xcb_get_input_focus(held.connection), nullptr);
  std::free(focus);
}

}  // namespace

Child start_openbox() {
  require_own_x_server("cannot start openbox");
  // Cannot be null here, since require_own_x_server has just checked DISPLAY.
  std::string display = std::getenv("DISPLAY");
  forget_window_manager();
  // openbox announces itself on the root window long before it manages windows: one mapped in
  // between can stay unmapped for good. Its start-up command runs once it manages them.
  char folder[] = "/tmp/wendra-openbox-XXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error("cannot make a folder for openbox's start-up mark");
  const std::string running = std::string(folder) + "/running";
  // openbox runs --startup through a shell command that creates the file named running.
  Child wm = spawn({"openbox", "--sm-disable", "--startup", "touch " + running}, no_bus_environment());
  // Called on every exit path, so the temporary folder does not outlive the wait.
  auto remove_mark = [&] {
    unlink(running.c_str());
    rmdir(folder);
  };
  // A cold start under load can take long; openbox ending or the server going away ends the wait.
  auto deadline = clock::now() + 120s;
  // Both are needed: the announcement on the root, and the file made by the start-up command.
  while (!window_manager_announced() || access(running.c_str(), F_OK) != 0) {
    // A zero timeout checks once whether openbox has already ended.
    if (auto code = wait_exit(wm, 0ms)) {
      remove_mark();
      std::string problem = x_server_problem();
      throw std::runtime_error("openbox ended (exit code " + std::to_string(*code) + ") before it managed " + display +
                               (problem.empty() ? "" : ": " + problem));
    }
    if (clock::now() >= deadline) {
      remove_mark();
      throw std::runtime_error("openbox runs but did not finish starting on " + display + " within 120 s");
    }
    usleep(20'000);
  }
  remove_mark();
  return wm;
}

std::map<std::string, std::string> no_bus_environment() {
  // Points the session bus at a path that does not exist, turns off the accessibility bridge and
  // makes GDK use X11.
  return {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}, {"NO_AT_BRIDGE", "1"}, {"GDK_BACKEND", "x11"}};
}

std::string xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Uses run's default 10 s timeout and discards the exit code.
  return run(argv).output;
}

std::vector<std::string> windows_named(const std::string& name, bool only_visible) {
  std::vector<std::string> argv{"search"};
  if (only_visible) argv.push_back("--onlyvisible");
  // The name is anchored with ^ and $, so regular-expression characters in it keep their meaning.
  argv.insert(argv.end(), {"--name", "^" + name + "$"});
  std::string output = xdotool(argv);
  std::vector<std::string> ids;
  std::size_t start = 0;
  // Splits the output on newlines and skips empty pieces: "12\n34\n" gives {"12", "34"}.
  while (start < output.size()) {
    auto end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (end > start) ids.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

}  // namespace wendra::desktop_test
