#pragma once
// A cpp-httplib server (plain or TLS) on a free loopback port, stopped when it goes out of scope.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace wendra::platform::testing {

template <class Server = httplib::Server>
struct LocalServer {
  Server server;
  int port = 0;
  std::thread thread;

  template <class... Args>
  explicit LocalServer(Args&&... args) : server(std::forward<Args>(args)...) {}
  LocalServer(const LocalServer&) = delete;

  void start() {
    server.set_tcp_nodelay(true);  // replies go out at once, not after the peer's delayed ACK
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string url(const std::string& path, const std::string& scheme = "http",
                  const std::string& host = "127.0.0.1") const {
    return scheme + "://" + host + ":" + std::to_string(port) + path;
  }
  ~LocalServer() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
};

}  // namespace wendra::platform::testing
