#include "guarded_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <string>
#include <string_view>

namespace devservice {

using Clock = std::chrono::steady_clock;

void GrowingPool::enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (jobs_.size() > idle_ && workers_.size() < max_workers_) workers_.emplace_back([this] { work(); });
  wake_.notify_one();
}

void GrowingPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();  // no enqueue comes after shutdown
}

void GrowingPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping, and nothing is left to do
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

namespace {

// One connection's socket as httplib reads and writes it, with the request deadline and the
// head's field count enforced on every read. A read refused once stays refused: the connection
// ends after its answer.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, const ConnectionLimits& limits, std::chrono::milliseconds read_timeout,
                std::chrono::milliseconds write_timeout)
      : sock_(sock), limits_(limits), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  // Waits for the next request's first byte, at most `wait`; false when none comes, the peer
  // closed, or the server stops.
  bool wait_for_request(std::chrono::milliseconds wait, const std::atomic<socket_t>& server_socket) {
    if (refused_) return false;
    if (offset_ < filled_) return true;
    const auto until = Clock::now() + wait;
    while (server_socket != INVALID_SOCKET) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      int ready = poll_for(POLLIN, std::min(left, std::chrono::milliseconds(100)));
      if (ready != 0) return ready > 0;
    }
    return false;
  }

  void start_request() {
    deadline_ = Clock::now() + limits_.request_deadline;
    in_head_ = true;
    head_lines_ = 0;
    line_empty_ = true;
    line_start_.clear();
    body_framed_ = false;
  }

  bool refused() const { return refused_; }

  bool is_readable() const override {
    if (offset_ < filled_) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (refused_ || left.count() <= 0) return false;
    return poll_for(POLLIN, std::min(left, read_timeout_)) > 0;
  }

  bool is_writable() const override { return poll_for(POLLOUT, write_timeout_) > 0 && peer_open(); }

  ssize_t read(char* ptr, size_t size) override {
    if (refused_) return -1;
    // A request whose head gives neither a length nor a transfer coding has an empty body: its
    // end is here, not where the client closes the connection.
    if (!in_head_ && !body_framed_) return 0;
    if (offset_ == filled_) {
      if (!is_readable()) {
        refused_ = true;  // too slow: the deadline or the read time-out has passed
        return -1;
      }
      ssize_t got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
      if (got <= 0) return got;
      offset_ = 0;
      filled_ = static_cast<size_t>(got);
    }
    size_t count = std::min(size, filled_ - offset_);
    std::copy_n(buffer_.data() + offset_, count, ptr);
    offset_ += count;
    if (in_head_ && !count_head_lines(ptr, count)) {
      refused_ = true;
      return -1;
    }
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  int poll_for(short events, std::chrono::milliseconds wait) const {
    pollfd entry{sock_, events, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    if (ready > 0 && (entry.revents & events) == 0) return -1;  // only an error or hang-up
    return ready;
  }

  bool peer_open() const {
    char byte;
    pollfd entry{sock_, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0) return true;
    return ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  // Counts the head's lines (the request line and the fields) up to the blank line that ends
  // it; false once there are more fields than the limit allows.
  bool count_head_lines(const char* bytes, size_t count) {
    for (size_t i = 0; i < count && in_head_; ++i) {
      if (bytes[i] == '\n') {
        if (line_empty_ && head_lines_ > 0) in_head_ = false;
        else ++head_lines_;
        line_empty_ = true;
        line_start_.clear();
      } else if (bytes[i] != '\r') {
        line_empty_ = false;
        note_field_name(bytes[i]);
      }
    }
    return head_lines_ <= limits_.max_header_fields + 1;
  }

  // Collects the start of a field line, lower-cased, to see whether it frames the body.
  void note_field_name(char byte) {
    static constexpr std::string_view length = "content-length:", coding = "transfer-encoding:";
    if (head_lines_ == 0 || line_start_.size() >= coding.size()) return;
    line_start_.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(byte))));
    if (line_start_ == length || line_start_ == coding) body_framed_ = true;
  }

  template <class Lookup>
  void address_of(Lookup lookup, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (lookup(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

  socket_t sock_;
  const ConnectionLimits& limits_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
  std::array<char, 4096> buffer_{};
  size_t offset_ = 0;
  size_t filled_ = 0;
  Clock::time_point deadline_ = Clock::now();
  bool in_head_ = true;
  size_t head_lines_ = 0;
  bool line_empty_ = true;
  std::string line_start_;    // the current field line's first bytes, lower-cased
  bool body_framed_ = false;  // the head gave Content-Length or Transfer-Encoding
  bool refused_ = false;
};

std::chrono::milliseconds duration_of(time_t seconds, time_t microseconds) {
  return std::chrono::milliseconds(seconds * 1000 + microseconds / 1000);
}

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {}

void GuardedServer::widen_listen_backlog() {
  socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);  // listening again only resizes the queue
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  GuardedStream stream(sock, limits_, duration_of(read_timeout_sec_, read_timeout_usec_),
                       duration_of(write_timeout_sec_, write_timeout_usec_));
  bool served = false;
  for (size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!stream.wait_for_request(std::chrono::seconds(keep_alive_timeout_sec_), svr_sock_)) break;
    stream.start_request();
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    if (!served || closed || stream.refused()) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace devservice
