#pragma once
// The other end of the single-instance socket, for the tests: raw connections that send what a
// test wants (or nothing), a stand-in first instance, and a process's CPU time.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wendra::desktop_test {

// A connection to the unix-domain socket at `path` (non-blocking, close-on-exec); -1 when the
// socket does not take it now (not there, or its queue is full).
int connect_instance_socket(const std::string& path);
// Writes all of `bytes`, waiting at most `timeout`; false when the other end stops taking them.
bool send_bytes(int fd, const std::string& bytes, std::chrono::milliseconds timeout);
// What arrives until the other end closes, or the answer "ok\n" once it is whole; nullopt when
// neither happened within `timeout`.
std::optional<std::string> read_until_closed(int fd, std::chrono::milliseconds timeout);

// Holds the lock and listens on the socket as a first instance would, and never gives the whole
// answer: it takes no connection at all, or takes them and keeps quiet, or sends part of "ok\n".
struct SilentFirstInstance {
  enum class Silence { never_accepts, keeps_quiet, answers_half };
  int lock_fd = -1;
  int socket_fd = -1;
  std::atomic<bool> ending{false};
  std::thread serving;
  std::vector<int> taken;
  SilentFirstInstance(const std::string& lock_path, const std::string& socket_path, Silence silence);
  ~SilentFirstInstance();
  SilentFirstInstance(const SilentFirstInstance&) = delete;
  SilentFirstInstance& operator=(const SilentFirstInstance&) = delete;
};

// Connections to the socket at `path`, opened until there are `most` or `within` has passed, and
// left open: the caller closes them.
std::vector<int> flood_instance_socket(const std::string& path, std::size_t most, std::chrono::milliseconds within);

// CPU seconds the process uses while the test sleeps for `window`.
double cpu_seconds_over(pid_t pid, std::chrono::milliseconds window);

// User plus system CPU time the process has used so far, in seconds (all its threads).
double cpu_seconds(pid_t pid);

}  // namespace wendra::desktop_test
