#pragma once
// The release feed of the program the suites start headless: a loopback port that takes each
// connection and closes it at once. The update check that start-up runs fails there, as with an
// unreachable feed, and nothing is asked of the network.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/loopback_socket.hpp"

namespace wendra::testing {

class FeedDeadEnd {
 public:
  FeedDeadEnd() {
    listener_ = test::listen_on_loopback(port_);
    // Runs for the rest of the process, as the object does.
    std::thread([this] {
      for (;;) {
        int connection = test::accept_connection(listener_);
        if (connection < 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        ++connections_;
        test::close_socket(connection);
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
