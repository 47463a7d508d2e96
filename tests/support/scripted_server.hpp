#pragma once
// A loopback TCP server for byte-exact HTTP tests: every connection it accepts plays the same
// script, step by step, on its own thread, and the server records every byte it reads.
//
//   ScriptedServer server({read_request(),
//                          send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel"),
//                          hold(),                    // until the test calls server.release()
//                          pause_for(50ms),
//                          send_bytes("lo")});       // the connection closes after the last step
//   post_json(client, server.url("/api/x"), "{}");
//   server.requests()[0]   // the whole first request: head and body, as sent
//
// Steps:
//   read_request()      reads one whole request: the head up to its blank line, then as many
//                       body bytes as its Content-Length says (at most 5 s; the connection ends
//                       when the peer closes or the time runs out)
//   send_bytes(b)       writes exactly b
//   pause_for(d)        waits d (cut short when the server stops)
//   hold()              waits until the test calls release() once for it (or the server stops)
//   close_connection()  closes the connection at once (the script ends there)
// API:
//   port(), url(path)        the listening port on 127.0.0.1 and "http://127.0.0.1:<port>" + path
//   release()                lets one hold() step go on (permits count up, so it may come first)
//   connections()            connections accepted so far
//   received(i)              every byte read so far on connection i (in order of acceptance)
//   requests()               every request read by read_request() steps, in the order read
//   wait_for_connections(n)  waits until n connections were accepted (at most 5 s); false if not
// The destructor stops the server, cuts every connection and joins its threads.
// unused_loopback_port() gives a port on 127.0.0.1 where nothing listens (for refused connections).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wendra::test {

struct ScriptStep {
  enum class Kind { read_request, send, pause, hold, close };
  Kind kind = Kind::send;
  std::string bytes;
  std::chrono::milliseconds duration{0};
};

ScriptStep read_request();
ScriptStep send_bytes(std::string bytes);
ScriptStep pause_for(std::chrono::milliseconds duration);
ScriptStep hold();
ScriptStep close_connection();

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<ScriptStep> script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "/") const;
  void release();
  std::size_t connections() const;
  std::string received(std::size_t connection = 0) const;
  std::vector<std::string> requests() const;
  bool wait_for_connections(std::size_t count) const;

 private:
  void accept_loop();
  void play(std::size_t connection, int fd);
  bool wait_readable(int fd, std::chrono::steady_clock::time_point deadline) const;

  std::vector<ScriptStep> script_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  int permits_ = 0;
  std::vector<int> sockets_;
  std::vector<std::string> received_;
  std::vector<std::string> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

int unused_loopback_port();

}  // namespace wendra::test
