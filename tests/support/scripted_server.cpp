/*
 * Runs a loopback server that plays one fixed list of steps on every connection it accepts. The
 * constructor opens the listener and starts the acceptor thread. accept_loop gives each connection
 * an index into received_ and sockets_, plus a thread running play. play walks the script, appends
 * every byte it reads to received_ and every complete request to requests_. All shared state sits
 * under lock_, and changed_ wakes waiters on a new connection, on release() and on stopping. The
 * destructor sets stopping_, shuts down live sockets, joins the acceptor and then the connection
 * threads, and closes the listener last.
 */
#include "tests/support/scripted_server.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tests/support/loopback_socket.hpp"

namespace wendra::test {

namespace {

using Clock = std::chrono::steady_clock;
// Bounds each read_request step and wait_for_connections.
constexpr auto step_limit = std::chrono::seconds(5);

// The Content-Length of a request head, 0 when it has none.
std::size_t content_length(std::string_view head) {
  // Works on a lower-cased copy so the header name matches in any case. The pattern
  // "\r\ncontent-length:" is 17 characters, so at + 17 is the first byte of the value. std::stoul
  // skips the leading space and stops at the CR, so "...\r\nContent-Length: 12\r\n" gives 12. The
  // CRLF in front keeps the request line from matching.
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(lower.substr(at + 17));
}

}  // namespace

ScriptStep read_request() { return {ScriptStep::Kind::read_request, {}, {}}; }
ScriptStep send_bytes(std::string bytes) { return {ScriptStep::Kind::send, std::move(bytes), {}}; }
ScriptStep pause_for(std::chrono::milliseconds duration) { return {ScriptStep::Kind::pause, {}, duration}; }
ScriptStep hold() { return {ScriptStep::Kind::hold, {}, {}}; }
ScriptStep close_connection() { return {ScriptStep::Kind::close, {}, {}}; }

ScriptedServer::ScriptedServer(std::vector<ScriptStep> script) : script_(std::move(script)) {
  // listener_ and port_ are set before the acceptor starts, since accept_loop polls listener_ at
  // once.
  listener_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
  {
    // Shutting sockets down under the lock wakes connection threads blocked on them. play sets a
    // socket's entry to -1 under the same lock, so a descriptor already closed is never shut down
    // here.
    std::lock_guard guard(lock_);
    stopping_ = true;
    for (int fd : sockets_) {
      if (fd >= 0) shut_down_both_ways(fd);
    }
  }
  changed_.notify_all();
  // The acceptor goes first because it pushes to threads_ without the lock; only once it has ended
  // may threads_ be walked. The listener is closed after every thread that polls it has stopped.
  acceptor_.join();
  for (auto& thread : threads_) thread.join();
  close_socket(listener_);
}

std::string ScriptedServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void ScriptedServer::release() {
  {
    std::lock_guard guard(lock_);
    // Permits are counted and shared by all connections. A release() made before a hold step is
    // reached is kept, and one permit lets exactly one hold step go on, on whichever connection
    // takes it first.
    ++permits_;
  }
  changed_.notify_all();
}

std::size_t ScriptedServer::connections() const {
  std::lock_guard guard(lock_);
  return received_.size();
}

std::string ScriptedServer::received(std::size_t connection) const {
  std::lock_guard guard(lock_);
  return connection < received_.size() ? received_[connection] : std::string();
}

std::vector<std::string> ScriptedServer::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

bool ScriptedServer::wait_for_connections(std::size_t count) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, step_limit, [&] { return received_.size() >= count; });
}

// Polls in 20 ms slices so stopping_ and the deadline are checked at least that often. It returns
// false on stop, on timeout or when polling fails.
bool ScriptedServer::wait_readable(int fd, Clock::time_point deadline) const {
  for (;;) {
    {
      std::lock_guard guard(lock_);
      if (stopping_) return false;
    }
    if (Clock::now() >= deadline) return false;
    int ready = wait_socket_readable(fd, 20);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
}

void ScriptedServer::accept_loop() {
  // The acceptor owns threads_ until the destructor joins it.
  for (;;) {
    // With a 24-hour deadline the loop in practice ends only when the server stops or polling
    // fails.
    if (!wait_readable(listener_, Clock::now() + std::chrono::hours(24))) return;
    int fd = accept_connection(listener_);
    // A failed accept is skipped and the loop listens again.
    if (fd < 0) continue;
    std::size_t index;
    {
      std::lock_guard guard(lock_);
      // received_ and sockets_ grow together under one lock, so index names the same connection in
      // both.
      index = received_.size();
      received_.emplace_back();
      sockets_.push_back(fd);
    }
    // Wakes wait_for_connections.
    changed_.notify_all();
    threads_.emplace_back([this, index, fd] { play(index, fd); });
  }
}

void ScriptedServer::play(std::size_t connection, int fd) {
  std::string unread;  // bytes read but not yet taken by a read_request step
  for (const ScriptStep& step : script_) {
    bool go_on = true;
    switch (step.kind) {
      case ScriptStep::Kind::read_request: {
        auto deadline = Clock::now() + step_limit;
        // Stays npos until a blank line ends the head.
        std::size_t needed = std::string::npos;
        for (;;) {
          auto head_end = unread.find("\r\n\r\n");
          if (head_end != std::string::npos) {
            // Example: for "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}" the blank line starts
            // at 34, so needed is 34 + 4 + 2 = 40, the whole request.
            needed = head_end + 4 + content_length(std::string_view(unread).substr(0, head_end + 2));
            if (unread.size() >= needed) break;
          }
          char buffer[4096];
          if (!wait_readable(fd, deadline)) {
            go_on = false;
            break;
          }
          long got = receive_bytes(fd, buffer, sizeof buffer);
          if (got <= 0) {
            go_on = false;
            break;
          }
          unread.append(buffer, static_cast<std::size_t>(got));
          std::lock_guard guard(lock_);
          // Bytes reach received_ as soon as they are read, so received() shows partial requests
          // too.
          received_[connection].append(buffer, static_cast<std::size_t>(got));
        }
        if (go_on) {
          std::lock_guard guard(lock_);
          // Only the first needed bytes make up this request. Bytes past it stay in unread for the
          // next read_request step.
          requests_.push_back(unread.substr(0, needed));
          unread.erase(0, needed);
        }
        break;
      }
      case ScriptStep::Kind::send: {
        std::size_t sent = 0;
        while (go_on && sent < step.bytes.size()) {
          // Loops because one send may take fewer bytes than asked; a failed or empty send ends
          // the script.
          long wrote = send_bytes_on(fd, step.bytes.data() + sent, step.bytes.size() - sent);
          if (wrote <= 0) go_on = false;
          else sent += static_cast<std::size_t>(wrote);
        }
        break;
      }
      case ScriptStep::Kind::pause: {
        std::unique_lock guard(lock_);
        // Waits the full duration unless the server stops first.
        changed_.wait_for(guard, step.duration, [&] { return stopping_; });
        go_on = !stopping_;
        break;
      }
      case ScriptStep::Kind::hold: {
        std::unique_lock guard(lock_);
        // Takes one permit, or gives up when the server stops.
        changed_.wait(guard, [&] { return stopping_ || permits_ > 0; });
        if (stopping_) go_on = false;
        else --permits_;
        break;
      }
      // Ends the script; the draining and closing below still run.
      case ScriptStep::Kind::close: go_on = false; break;
    }
    if (!go_on) break;
  }
  // Take what the peer already sent, so that closing does not reset the connection and throw
  // away response bytes the peer has not read yet.
  char buffer[4096];
  long got;
  // The lock is held through draining, shutdown, close and the -1 mark, so the destructor sees
  // either an open socket or -1.
  std::lock_guard guard(lock_);
  while ((got = receive_pending_bytes(fd, buffer, sizeof buffer)) > 0)
    received_[connection].append(buffer, static_cast<std::size_t>(got));
  // Sending side is shut down before the close, so the peer sees an orderly end of stream.
  shut_down_sending(fd);
  close_socket(fd);
  sockets_[connection] = -1;
}

int unused_loopback_port() {
  // The system picks a free port, and the listener is closed right away.
  int port = 0;
  int fd = listen_on_loopback(port);
  close_socket(fd);  // nothing listens there any more, so a connection is refused
  return port;
}

}  // namespace wendra::test
