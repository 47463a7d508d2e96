#include "tests/desktop/x_session.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace wendra::desktop_test {

namespace {

using clock = std::chrono::steady_clock;

bool collect(Child& child, bool block) {
  if (child.pid <= 0 || child.exit_code) return true;
  int status = 0;
  pid_t done = waitpid(child.pid, &status, block ? 0 : WNOHANG);
  if (done != child.pid) return false;
  child.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace

int remaining_ms(clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    stop(*this);
    pid = other.pid;
    stdout_fd = other.stdout_fd;
    stdin_fd = other.stdin_fd;
    pending = std::move(other.pending);
    lines = std::move(other.lines);
    exit_code = other.exit_code;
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
  if (capture && pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (feed && pipe2(input_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);                     // its own group, so stopping it reaches what it starts
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // and it ends with the test even when the test is killed
    if (capture) dup2(pipe_fds[1], STDOUT_FILENO);
    if (feed) dup2(input_fds[0], STDIN_FILENO);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);
  Child child;
  child.pid = pid;
  if (capture) {
    close(pipe_fds[1]);
    child.stdout_fd = pipe_fds[0];
  }
  if (feed) {
    close(input_fds[0]);
    child.stdin_fd = input_fds[1];
  }
  return child;
}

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
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t got = read(child.stdout_fd, buffer, sizeof buffer);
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
    kill(-child.pid, SIGTERM);
    kill(child.pid, SIGTERM);
    if (!wait_exit(child, 2s)) {
      kill(-child.pid, SIGKILL);
      kill(child.pid, SIGKILL);
      collect(child, true);
    }
  }
  if (child.pid > 0) kill(-child.pid, SIGKILL);  // anything it left behind in its group
  child.pid = -1;
  if (child.stdout_fd >= 0) close(child.stdout_fd);
  if (child.stdin_fd >= 0) close(child.stdin_fd);
  child.stdout_fd = -1;
  child.stdin_fd = -1;
}

void send_line(Child& child, const std::string& line) {
  std::string text = line + "\n";
  if (child.stdin_fd >= 0) (void)!write(child.stdin_fd, text.data(), text.size());
}

Ran run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  Child child = spawn(argv, {}, true);
  Ran ran;
  auto deadline = clock::now() + timeout;
  while (auto line = read_line(child, std::chrono::milliseconds(remaining_ms(deadline)))) ran.output += *line + "\n";
  auto code = wait_exit(child, std::chrono::milliseconds(remaining_ms(deadline) + 100));
  ran.exit_code = code.value_or(-1);
  stop(child);
  return ran;
}

XServer start_xvfb() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  XServer x;
  x.server =
      spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  close(pipe_fds[1]);
  std::string number;
  pollfd waiting{pipe_fds[0], POLLIN, 0};
  auto deadline = clock::now() + 10s;
  while (number.find('\n') == std::string::npos && poll(&waiting, 1, remaining_ms(deadline)) > 0) {
    char buffer[32];
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  x.display = ":" + number;
  // Go on only once a client can connect: everything after this talks to the display at once.
  bool reachable = false;
  for (auto until = clock::now() + 10s; !reachable && clock::now() < until;) {
    if (Display* display = XOpenDisplay(x.display.c_str())) {
      XCloseDisplay(display);
      reachable = true;
    } else {
      usleep(20'000);
    }
  }
  if (!reachable) throw std::runtime_error("Xvfb on " + x.display + " accepts no client");
  setenv("DISPLAY", x.display.c_str(), 1);
  return x;
}

std::map<std::string, std::string> no_bus_environment() {
  return {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}, {"NO_AT_BRIDGE", "1"}, {"GDK_BACKEND", "x11"}};
}

std::string xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run(argv).output;
}

std::vector<std::string> windows_named(const std::string& name, bool only_visible) {
  std::vector<std::string> argv{"search"};
  if (only_visible) argv.push_back("--onlyvisible");
  argv.insert(argv.end(), {"--name", "^" + name + "$"});
  std::string output = xdotool(argv);
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < output.size()) {
    auto end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (end > start) ids.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

}  // namespace wendra::desktop_test
