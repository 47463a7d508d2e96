// One running instance per user: the first start holds a lock file and listens on a unix-domain
// socket next to it (in the user's runtime directory; no session bus needed). A later start
// sends its link, or a request to show the main window, waits a bounded time for the answer and
// ends.
//
// Wire format, one line per connection: "link <url>\n" or "show\n"; the answer is "ok\n". The
// listener takes a line of at most 64 KiB (line feed included) within a short time, forwards
// only links of the program's own scheme, holds a bounded number of connections at once, and
// pauses when it cannot accept (out of file descriptors) instead of trying again at once.
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/gtk/desktop_services.hpp"

namespace wendra::platform::gtk {

namespace {

using steady = std::chrono::steady_clock;

constexpr std::size_t longest_line = 64 * 1024;             // line feed included
constexpr const char* own_link_scheme = "wendra:";          // the scheme the configuration declares
constexpr auto connect_patience = std::chrono::seconds(3);  // the first start may not listen yet
constexpr auto answer_patience = std::chrono::seconds(3);
constexpr guint line_patience_ms = 2000;  // a connection that has sent no line by then is closed
constexpr std::size_t most_connections = 16;
constexpr guint accept_pause_ms = 500;  // after accept failed for want of resources

using Deliver = std::function<void(std::optional<std::string>)>;

struct Listener {
  int lock_fd = -1;
  int socket_fd = -1;
  Deliver deliver;
  guint watch = 0;   // the listening socket's source; 0 while paused
  guint resume = 0;  // the pause's timer
  std::size_t open_connections = 0;
  bool told_accept_failure = false;
};
Listener* listener = nullptr;  // lives as long as the process

struct Connection {
  int fd = -1;
  std::string received;
  guint watch = 0;
  guint deadline = 0;
};

void say(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// A directory only this user can enter: the runtime directory, or one of our own under /tmp.
std::optional<std::string> private_directory(const std::string& identifier) {
  auto owned_and_private = [](const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
  };
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && owned_and_private(runtime)) {
    return std::string(runtime);
  }
  std::string own = "/tmp/" + identifier + "-" + std::to_string(getuid());
  mkdir(own.c_str(), 0700);
  if (owned_and_private(own)) return own;
  return std::nullopt;
}

std::string safe_name(const std::string& identifier) {
  std::string name;
  for (char c : identifier)
    name.push_back((std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_');
  return name.empty() ? std::string("wendra") : name;
}

bool socket_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

void start_listening();

void finish(Connection* connection) {
  if (connection->watch) g_source_remove(connection->watch);
  if (connection->deadline) g_source_remove(connection->deadline);
  close(connection->fd);
  delete connection;
  if (listener && listener->open_connections-- == most_connections) start_listening();
}

// The request a line asks for: nullopt for none we know; a link or "show main" (an empty link).
std::optional<std::optional<std::string>> request_of(const std::string& line) {
  if (line == "show") return std::optional<std::string>();
  if (line.rfind("link ", 0) != 0) return std::nullopt;
  std::string link = line.substr(5);
  if (link.rfind(own_link_scheme, 0) != 0) return std::nullopt;
  return std::optional<std::string>(link);
}

gboolean on_readable(int fd, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  // Never more than the longest line (below it, or the connection would have ended).
  char buffer[4096];
  std::size_t room = longest_line - connection->received.size();
  ssize_t got = read(fd, buffer, std::min(sizeof buffer, room));
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (got > 0) connection->received.append(buffer, static_cast<std::size_t>(got));
  auto end = connection->received.find('\n');
  if (end == std::string::npos || end + 1 > longest_line) {
    if (got > 0 && connection->received.size() < longest_line) return G_SOURCE_CONTINUE;
    connection->watch = 0;
    finish(connection);  // closed early, or too long
    return G_SOURCE_REMOVE;
  }
  auto request = request_of(connection->received.substr(0, end));
  if (request) {
    (void)!write(fd, "ok\n", 3);
    if (listener && listener->deliver) listener->deliver(*request);
  }
  connection->watch = 0;
  finish(connection);
  return G_SOURCE_REMOVE;
}

gboolean on_line_overdue(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  connection->deadline = 0;
  finish(connection);
  return G_SOURCE_REMOVE;
}

gboolean on_pause_over(gpointer) {
  listener->resume = 0;
  start_listening();
  return G_SOURCE_REMOVE;
}

gboolean on_incoming(int fd, GIOCondition, gpointer) {
  int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (accepted < 0) {
    if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) return G_SOURCE_CONTINUE;
    // Out of descriptors or memory: the socket stays readable, so wait before trying again.
    if (!listener->told_accept_failure) {
      say(std::string("Single instance: cannot accept a connection: ") + std::strerror(errno));
      listener->told_accept_failure = true;
    }
    listener->watch = 0;
    listener->resume = g_timeout_add(accept_pause_ms, on_pause_over, nullptr);
    return G_SOURCE_REMOVE;
  }
  listener->told_accept_failure = false;
  if (!same_user(accepted)) {
    close(accepted);
    return G_SOURCE_CONTINUE;
  }
  auto* connection = new Connection{accepted, {}, 0, 0};
  connection->watch = g_unix_fd_add(accepted, G_IO_IN, on_readable, connection);
  connection->deadline = g_timeout_add(line_patience_ms, on_line_overdue, connection);
  if (++listener->open_connections < most_connections) return G_SOURCE_CONTINUE;
  // Enough at once: the rest wait in the socket's queue until one of these ends.
  listener->watch = 0;
  return G_SOURCE_REMOVE;
}

void start_listening() {
  if (!listener || listener->watch || listener->resume || listener->socket_fd < 0) return;
  listener->watch = g_unix_fd_add(listener->socket_fd, G_IO_IN, on_incoming, nullptr);
}

bool listen_at(const std::string& path, Listener& into) {
  sockaddr_un address{};
  if (!socket_address(path, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  unlink(path.c_str());  // left by an instance that ended without cleaning up; we hold the lock
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 8) != 0) {
    close(fd);
    return false;
  }
  into.socket_fd = fd;
  return true;
}

int milliseconds_until(steady::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Connects within the patience: the first start may not listen yet, or its queue may be full.
int connect_within(const sockaddr_un& address, steady::time_point deadline) {
  while (true) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    if (steady::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool send_within(int fd, const std::string& message, steady::time_point deadline) {
  std::size_t sent = 0;
  while (sent < message.size()) {
    ssize_t wrote = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd waiting{fd, POLLOUT, 0};
    if (poll(&waiting, 1, milliseconds_until(deadline)) <= 0) return false;
  }
  return true;
}

bool answered_within(int fd, steady::time_point deadline) {
  std::string answer;
  while (answer.size() < 3) {
    char buffer[3];
    ssize_t got = recv(fd, buffer, 3 - answer.size(), 0);
    if (got > 0) {
      answer.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, milliseconds_until(deadline)) <= 0) return false;
  }
  return answer == "ok\n";
}

// Sends the request to the running instance; true once it has answered, each step bounded.
bool hand_over(const std::string& path, const std::string& message) {
  sockaddr_un address{};
  if (!socket_address(path, address)) return false;
  int fd = connect_within(address, steady::now() + connect_patience);
  if (fd < 0) return false;
  auto deadline = steady::now() + answer_patience;
  bool answered = same_user(fd) && send_within(fd, message, deadline) && answered_within(fd, deadline);
  close(fd);
  return answered;
}

}  // namespace

InstanceClaim claim_single_instance(const AppContext& context, const std::optional<std::string>& link,
                                    std::function<void(std::optional<std::string>)> on_handed) {
  std::string name = safe_name(context.identity.identifier);
  auto directory = private_directory(name);
  if (!directory) {
    say("Single instance: no private runtime directory; running without the lock");
    return InstanceClaim::first;
  }
  std::string lock_path = *directory + "/" + name + ".lock";
  std::string socket_path = *directory + "/" + name + ".sock";
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    say("Single instance: cannot open " + lock_path + "; running without the lock");
    return InstanceClaim::first;
  }
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd);
    // A link is one line that the listener takes; anything after a line break would be a second
    // request, and a longer line is refused.
    bool has_link = link && link->find_first_of("\r\n") == std::string::npos && link->size() + 6 <= longest_line;
    std::string message = has_link ? "link " + *link + "\n" : std::string("show\n");
    if (hand_over(socket_path, message)) return InstanceClaim::handed_over;
    say("Single instance: the running instance did not answer in time");
    return InstanceClaim::unanswered;
  }
  auto* owned = new Listener{};
  owned->lock_fd = lock_fd;
  owned->deliver = std::move(on_handed);
  if (!listen_at(socket_path, *owned)) say("Single instance: cannot listen on " + socket_path);
  listener = owned;
  start_listening();
  return InstanceClaim::first;
}

}  // namespace wendra::platform::gtk
