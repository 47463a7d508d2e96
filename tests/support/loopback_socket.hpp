#pragma once
// The few socket calls the test servers make, on BSD sockets and on Winsock alike. A socket is an
// int (Winsock's handles fit: their upper bits are always zero).
#include <cstddef>

namespace wendra::test {

// Listens on 127.0.0.1 at a port of the system's choice; the port is written to `port`. Throws
// std::runtime_error when it cannot.
int listen_on_loopback(int& port);
// >0 readable, 0 not within timeout_ms, <0 failed.
int wait_socket_readable(int socket, int timeout_ms);
int accept_connection(int listener);
// As recv/send: bytes moved, 0 at the peer's end, <0 on failure. Sending never raises SIGPIPE.
long receive_bytes(int socket, char* buffer, std::size_t size);
long receive_pending_bytes(int socket, char* buffer, std::size_t size);  // never waits
long send_bytes_on(int socket, const char* bytes, std::size_t size);
void shut_down_both_ways(int socket);
void shut_down_sending(int socket);
void close_socket(int socket);

}  // namespace wendra::test
