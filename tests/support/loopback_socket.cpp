#include "tests/support/loopback_socket.hpp"

#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace wendra::test {

#ifdef _WIN32
namespace {
SOCKET native(int socket) { return static_cast<SOCKET>(socket); }

// Winsock is started once per process and left running until it ends.
void start_winsock() {
  // The function-local static is initialised once even across threads, so WSAStartup runs at most
  // once; a failure is remembered and every later listen throws too.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}
}  // namespace

int listen_on_loopback(int& port) {
  start_winsock();
  SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back into port.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::closesocket(fd);
    throw std::runtime_error("bind or listen failed");
  }
  int length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return static_cast<int>(fd);
}

int wait_socket_readable(int socket, int timeout_ms) {
  WSAPOLLFD entry{native(socket), POLLRDNORM, 0};
  return ::WSAPoll(&entry, 1, timeout_ms);
}

int accept_connection(int listener) {
  SOCKET fd = ::accept(native(listener), nullptr, nullptr);
  return fd == INVALID_SOCKET ? -1 : static_cast<int>(fd);
}

long receive_bytes(int socket, char* buffer, std::size_t size) {
  return ::recv(native(socket), buffer, static_cast<int>(size), 0);
}

long receive_pending_bytes(int socket, char* buffer, std::size_t size) {
  u_long waiting = 0;
  // With no bytes waiting, -1 is returned without calling recv, so this never blocks.
  if (::ioctlsocket(native(socket), FIONREAD, &waiting) != 0 || waiting == 0) return -1;
  return ::recv(native(socket), buffer, static_cast<int>(size), 0);
}

long send_bytes_on(int socket, const char* bytes, std::size_t size) {
  return ::send(native(socket), bytes, static_cast<int>(size), 0);
}

void shut_down_both_ways(int socket) { ::shutdown(native(socket), SD_BOTH); }
void shut_down_sending(int socket) { ::shutdown(native(socket), SD_SEND); }
void close_socket(int socket) { ::closesocket(native(socket)); }

#else

int listen_on_loopback(int& port) {
  // SOCK_CLOEXEC keeps the socket from being inherited across exec.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("bind or listen failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

int wait_socket_readable(int socket, int timeout_ms) {
  pollfd entry{socket, POLLIN, 0};
  int ready = ::poll(&entry, 1, timeout_ms);
  // An interrupted poll reports 0, the same as a timeout, so callers simply wait again.
  return ready < 0 && errno == EINTR ? 0 : ready;
}

int accept_connection(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

long receive_bytes(int socket, char* buffer, std::size_t size) { return ::recv(socket, buffer, size, 0); }

long receive_pending_bytes(int socket, char* buffer, std::size_t size) {
  // MSG_DONTWAIT returns -1 when nothing is waiting instead of blocking, matching the Windows
  // version.
  return ::recv(socket, buffer, size, MSG_DONTWAIT);
}

long send_bytes_on(int socket, const char* bytes, std::size_t size) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
  return ::send(socket, bytes, size, MSG_NOSIGNAL);
}

void shut_down_both_ways(int socket) { ::shutdown(socket, SHUT_RDWR); }
void shut_down_sending(int socket) { ::shutdown(socket, SHUT_WR); }
void close_socket(int socket) { ::close(socket); }

#endif

}  // namespace wendra::test
