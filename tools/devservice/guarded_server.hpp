// An httplib server that slow or endless clients cannot take over: every connection gets a
// worker from a pool that grows up to a bound, a request's head and body must arrive within a
// deadline (a client sending a byte now and then is cut off all the same), a head holds at most
// so many fields, and an idle connection is closed after the keep-alive wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace devservice {

struct ConnectionLimits {
  std::chrono::milliseconds request_deadline{10'000};  // the whole head and body of one request
  size_t max_header_fields = 100;
  size_t max_workers = 256;  // connections served at once; later ones wait for a worker
};

// Workers started as connections need them, up to `max_workers`; idle ones wait for the next.
class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t max_workers) : max_workers_(max_workers) {}
  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void work();

  const size_t max_workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits = {});
  void set_limits(ConnectionLimits limits) { limits_ = limits; }
  // httplib listens with a backlog of 5, so a burst of connections has its handshakes dropped
  // and retried a second later; after a bind, this lets the system's own maximum wait instead.
  void widen_listen_backlog();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

}  // namespace devservice
