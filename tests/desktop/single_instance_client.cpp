/*
 * Client-side helpers for the single-instance unix socket, a first instance that never answers in
 * full, and a reader of a process's CPU time. The client functions run on non-blocking descriptors
 * and share one pattern: try the call, and on EAGAIN or EINTR poll for readiness until a deadline
 * built from `timeout`, with `remaining_ms` giving what is left. `SilentFirstInstance` takes the
 * lock and binds the socket in its constructor, then, unless it never accepts, runs an accepting
 * thread. Its destructor stops that thread through the atomic `ending` flag before it closes any
 * descriptor.
 */
#include "tests/desktop/single_instance_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/desktop/x_session.hpp"

namespace wendra::desktop_test {

namespace {

using clock = std::chrono::steady_clock;

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in `sun_path`; the copy includes the NUL.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

int connect_instance_socket(const std::string& path) {
  sockaddr_un address = address_of(path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The socket is non-blocking, so the connect returns at once; a full listen queue then gives -1,
  // just as a missing socket does.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_bytes(int fd, const std::string& bytes, std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer fail with EPIPE instead of raising SIGPIPE; a partial write
    // only advances `sent`.
    ssize_t wrote = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
      continue;
    }
    // EAGAIN and EINTR wait for the socket to take more; any other error, or a poll that times out
    // or fails, gives false.
    if (wrote < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd waiting{fd, POLLOUT, 0};
    if (poll(&waiting, 1, remaining_ms(deadline)) <= 0) return false;
  }
  return true;
}

std::optional<std::string> read_until_closed(int fd, std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  std::string received;
  while (true) {
    char buffer[4096];
    ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      received.append(buffer, static_cast<std::size_t>(got));
      // Returns as soon as exactly "ok\n" has arrived, without waiting for the peer to close.
      if (received == "ok\n") return received;  // the whole answer; the rest may take a while
      continue;
    }
    // A close by the peer, or a hard error, returns what has come so far, which may be empty.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return received;
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
  }
}

SilentFirstInstance::SilentFirstInstance(const std::string& lock_path, const std::string& socket_path,
                                         Silence silence) {
  lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0 || flock(lock_fd, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot take " + lock_path);
  sockaddr_un address = address_of(socket_path);
  // Removes an old socket file at the path, which would otherwise make bind fail.
  unlink(socket_path.c_str());
  socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0 || bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket_fd, 8) != 0) {
    throw std::runtime_error("cannot listen on " + socket_path);
  }
  // With never_accepts, connections only fill the backlog of 8 and are never taken.
  if (silence == Silence::never_accepts) return;
  // Polls with a 50 ms timeout so that `ending` is seen soon after it is set; accepted descriptors
  // stay open in `taken`, so peers never see an end of file.
  serving = std::thread([this, silence] {
    while (!ending) {
      pollfd waiting{socket_fd, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      int fd = accept4(socket_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      taken.push_back(fd);
      if (silence == Silence::answers_half) (void)!send(fd, "o", 1, MSG_NOSIGNAL);
    }
  });
}

SilentFirstInstance::~SilentFirstInstance() {
  ending = true;
  // The thread is joined before any descriptor is closed, so it no longer touches `taken` or
  // `socket_fd`.
  if (serving.joinable()) serving.join();
  for (int fd : taken) close(fd);
  if (socket_fd >= 0) close(socket_fd);
  if (lock_fd >= 0) close(lock_fd);
}

std::vector<int> flood_instance_socket(const std::string& path, std::size_t most, std::chrono::milliseconds within) {
  std::vector<int> flood;
  auto until = clock::now() + within;
  while (flood.size() < most && clock::now() < until) {
    int fd = connect_instance_socket(path);
    if (fd >= 0) flood.push_back(fd);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return flood;
}

double cpu_seconds_over(pid_t pid, std::chrono::milliseconds window) {
  double before = cpu_seconds(pid);
  std::this_thread::sleep_for(window);
  return cpu_seconds(pid) - before;
}

double cpu_seconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The name field may hold blanks and parentheses: the fields after it follow the last ')'.
  auto close_paren = all.rfind(')');
  // Returns -1 when the record cannot be read or has no ')'.
  if (close_paren == std::string::npos) return -1;
  // Skips the ')' and the blank after it, so the first field read is field 3.
  std::istringstream fields(all.substr(close_paren + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // Fields 3 to 13 of the record, then utime (14) and stime (15).
  for (int index = 3; index <= 13; ++index) fields >> field;
  fields >> user >> system;
  // utime and stime are in clock ticks: for example, 250 ticks at 100 ticks per second make 2.5 s.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace wendra::desktop_test
