#pragma once
// The release feed of the program the suites start headless: a loopback port that takes each
// connection and closes it at once. The update check that start-up runs fails there, as with an
// unreachable feed, and nothing is asked of the network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace wendra::testing {

class FeedDeadEnd {
 public:
  FeedDeadEnd() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("the feed dead end cannot listen");
    port_ = ntohs(address.sin_port);
    // Runs for the rest of the process, as the object does.
    std::thread([this] {
      for (;;) {
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        ++connections_;
        ::close(connection);
      }
    }).detach();
  }

  std::string address() const { return "https://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }
  int connections() const { return connections_.load(); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
};

// One per process, never destroyed: its thread may be in accept when the process ends.
inline FeedDeadEnd& feed_dead_end() {
  static FeedDeadEnd* const dead_end = new FeedDeadEnd();
  return *dead_end;
}

}  // namespace wendra::testing
