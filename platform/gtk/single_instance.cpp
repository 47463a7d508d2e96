// One running instance per user: the first start holds a lock file and listens on a unix-domain
// socket next to it (in the user's runtime directory; no session bus needed). A later start
// sends its link, or a request to show the main window, waits for the answer and ends.
//
// Wire format, one line per connection: "link <url>\n" or "show\n"; the answer is "ok\n".
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/gtk/desktop_services.hpp"

namespace wendra::platform::gtk {

namespace {

constexpr std::size_t longest_message = 64 * 1024;
constexpr auto connect_patience = std::chrono::seconds(3);  // the first start may not listen yet
constexpr int answer_patience_ms = 3000;

using Deliver = std::function<void(std::optional<std::string>)>;

struct Listener {
  int lock_fd = -1;
  int socket_fd = -1;
  Deliver deliver;
};
Listener* listener = nullptr;  // lives as long as the process

struct Connection {
  int fd = -1;
  std::string received;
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
  for (char c : identifier) name.push_back((std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_');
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

void finish(Connection* connection) {
  close(connection->fd);
  delete connection;
}

gboolean on_readable(int fd, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  char buffer[4096];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (got > 0) connection->received.append(buffer, static_cast<std::size_t>(got));
  auto end = connection->received.find('\n');
  if (end == std::string::npos) {
    if (got > 0 && connection->received.size() <= longest_message) return G_SOURCE_CONTINUE;
    finish(connection);  // closed early, or too long
    return G_SOURCE_REMOVE;
  }
  std::string message = connection->received.substr(0, end);
  std::optional<std::optional<std::string>> request;
  if (message == "show") request = std::optional<std::string>();
  else if (message.rfind("link ", 0) == 0) request = std::optional<std::string>(message.substr(5));
  if (request) {
    (void)!write(fd, "ok\n", 3);
    if (listener && listener->deliver) listener->deliver(*request);
  }
  finish(connection);
  return G_SOURCE_REMOVE;
}

gboolean on_incoming(int fd, GIOCondition, gpointer) {
  int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (accepted < 0) return G_SOURCE_CONTINUE;
  if (!same_user(accepted)) {
    close(accepted);
    return G_SOURCE_CONTINUE;
  }
  g_unix_fd_add(accepted, G_IO_IN, on_readable, new Connection{accepted, {}});
  return G_SOURCE_CONTINUE;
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
  g_unix_fd_add(fd, G_IO_IN, on_incoming, nullptr);
  return true;
}

// Sends the request to the running instance; true once it has answered.
bool hand_over(const std::string& path, const std::string& message) {
  sockaddr_un address{};
  if (!socket_address(path, address)) return false;
  auto deadline = std::chrono::steady_clock::now() + connect_patience;
  int fd = -1;
  while (true) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    close(fd);
    fd = -1;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool answered = false;
  if (same_user(fd) && send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size())) {
    pollfd waiting{fd, POLLIN, 0};
    char answer[3] = {};
    answered = poll(&waiting, 1, answer_patience_ms) > 0 && recv(fd, answer, 3, MSG_WAITALL) == 3 &&
               std::memcmp(answer, "ok\n", 3) == 0;
  }
  close(fd);
  return answered;
}

}  // namespace

bool claim_single_instance(const std::string& identifier, const std::optional<std::string>& link,
                           std::function<void(std::optional<std::string>)> on_message) {
  std::string name = safe_name(identifier);
  auto directory = private_directory(name);
  if (!directory) {
    say("Single instance: no private runtime directory; running without the lock");
    return true;
  }
  std::string lock_path = *directory + "/" + name + ".lock";
  std::string socket_path = *directory + "/" + name + ".sock";
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    say("Single instance: cannot open " + lock_path + "; running without the lock");
    return true;
  }
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd);
    // A link is one line; anything after a line break would be a second request.
    bool has_link = link && link->find_first_of("\r\n") == std::string::npos;
    std::string message = has_link ? "link " + *link + "\n" : std::string("show\n");
    if (!hand_over(socket_path, message)) say("Single instance: the running instance did not answer");
    return false;
  }
  auto* owned = new Listener{lock_fd, -1, std::move(on_message)};
  if (!listen_at(socket_path, *owned)) say("Single instance: cannot listen on " + socket_path);
  listener = owned;
  return true;
}

}  // namespace wendra::platform::gtk
