// Clients that send slowly, hold streams open or send endless heads do not stop the
// service answering everyone else, and the slow ones are cut off.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "service_fixture.hpp"

namespace devservice_test {
namespace {

using namespace std::chrono_literals;

// A raw loopback connection; reads wait at most `read_wait` each.
struct RawClient {
  int fd = -1;

  RawClient(int port, std::chrono::milliseconds read_wait = 1000ms) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{static_cast<time_t>(read_wait.count() / 1000),
                 static_cast<suseconds_t>(read_wait.count() % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~RawClient() { ::close(fd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send_text(const std::string& text) const { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

  // The answer's head (through its blank line), read until `deadline`; empty when it has not
  // come whole by then or the connection closed first.
  std::string read_head(std::chrono::steady_clock::time_point deadline) const {
    std::string got;
    char byte;
    while (std::chrono::steady_clock::now() < deadline) {
      ssize_t n = ::recv(fd, &byte, 1, 0);
      if (n == 1) {
        got.push_back(byte);
        if (got.size() >= 4 && got.compare(got.size() - 4, 4, "\r\n\r\n") == 0) return got;
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        break;
      }
    }
    return {};
  }

  // Everything the service sends until it closes the connection or `limit` has passed; `closed`
  // tells which.
  std::string read_until_closed(std::chrono::milliseconds limit, bool& closed) const {
    std::string got;
    closed = false;
    const auto until = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        closed = true;
        break;
      }
    }
    return got;
  }
};

// Sends one more byte of a never-ending head to every client, again and again, while it lives.
class Trickle {
 public:
  explicit Trickle(const std::vector<std::unique_ptr<RawClient>>& clients)
      : thread_([this, &clients] {
          while (!stop_) {
            for (const auto& client : clients) client->send_text("a");
            std::this_thread::sleep_for(200ms);
          }
        }) {}
  ~Trickle() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::vector<std::unique_ptr<RawClient>> open_clients(int port, size_t count, const std::string& first_bytes) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (size_t i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<RawClient>(port));
    clients.back()->send_text(first_bytes);
  }
  return clients;
}

class SlowClientsTest : public ServiceTest {
 protected:
  // A plain request from someone else, answered while the slow clients hang on (far sooner
  // than any of them would let go of a worker: 2 s against 5 s and more).
  void expect_others_answered() {
    httplib::Client other("127.0.0.1", port);
    other.set_connection_timeout(2);
    other.set_read_timeout(2);
    auto res = other.Get("/");
    ASSERT_TRUE(res) << "no answer: " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }
};

TEST_F(SlowClientsTest, FortyClientsTricklingTheirHeadsDoNotStopOthers) {
  auto slow = open_clients(port, 40, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  Trickle trickle(slow);
  std::this_thread::sleep_for(500ms);  // every slow client has been taken up by now
  expect_others_answered();
}

TEST_F(SlowClientsTest, FortyOpenRewriteStreamsDoNotStopOthers) {
  const std::string token = sign_in();
  set_faults({{"stallMidStreamMs", 60'000}});
  const std::string body = R"({"text":"oi, o cliente tem um problema"})";
  auto streams = open_clients(
      port, 40,
      "POST /api/refactor HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  std::this_thread::sleep_for(500ms);
  expect_others_answered();
  set_faults(json::object());  // the stalls end
}

TEST_F(SlowClientsTest, ThreeHundredOpenRewriteStreamsAreBoundedAndOthersStillAnswered) {
  const std::string token = sign_in();
  set_faults({{"stallMidStreamMs", 600'000}});  // every stream stays open until the switches change
  const std::string body = R"({"text":"oi, o cliente tem um problema"})";
  auto streams = open_clients(
      port, 300,
      "POST /api/refactor HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  // Every stream is answered at once: streaming, or refused once the open streams reach the bound.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  size_t streaming = 0;
  size_t refused = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string head = streams[i]->read_head(deadline);
    ASSERT_FALSE(head.empty()) << "stream " << i << " got no answer (" << streaming << " streaming, " << refused
                               << " refused before it)";
    if (head.rfind("HTTP/1.1 200 ", 0) == 0) {
      ++streaming;
    } else {
      ASSERT_EQ(head.rfind("HTTP/1.1 503 ", 0), 0u) << head;
      EXPECT_NE(head.find("Connection: close\r\n"), std::string::npos) << head;
      ++refused;
      streams[i].reset();  // a client told to close does so
    }
  }
  EXPECT_EQ(streaming, devservice::kMaxOpenStreams);
  EXPECT_EQ(refused, 300 - devservice::kMaxOpenStreams);

  httplib::Client other("127.0.0.1", port);
  other.set_connection_timeout(10);
  other.set_read_timeout(10);
  auto probe = other.Get("/");
  ASSERT_TRUE(probe) << "no answer: " << httplib::to_string(probe.error());
  EXPECT_EQ(probe->status, 200);

  // A stream that ends gives its place back.
  streams.clear();
  set_faults(json::object());
  const auto& open = devservice::service_state(*running).streams.open;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (open.load() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(open.load(), 0u);
  auto again = post("/api/refactor", token, body);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

TEST_F(SlowClientsTest, AClientTooSlowWithItsHeadIsCutOff) {
  running.reset();
  request_deadline_ms = 1000;
  start({});
  auto slow = open_clients(port, 1, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  Trickle trickle(slow);
  bool closed = false;
  const std::string answer = slow[0]->read_until_closed(15s, closed);
  EXPECT_TRUE(closed) << "still open; received: " << answer.substr(0, 80);
  EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer.substr(0, 80);
}

TEST_F(SlowClientsTest, AHeadWithTooManyFieldsIsRefused) {
  struct Case {
    size_t fields;  // Host and Connection included
    bool answered;
  };
  for (const Case& c : {Case{2, true}, Case{100, true}, Case{101, false}, Case{20'000, false}}) {
    SCOPED_TRACE(c.fields);
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (size_t i = 2; i < c.fields; ++i) request += "X-Field-" + std::to_string(i) + ": v\r\n";
    request += "\r\n";
    RawClient raw(port);
    raw.send_text(request);
    bool closed = false;
    const std::string answer = raw.read_until_closed(10s, closed);
    EXPECT_TRUE(closed);
    if (c.answered) {
      EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 80);
    } else {
      // Refused with 400, or cut off before the whole head was even read.
      EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer.substr(0, 80);
      if (!answer.empty()) {
        EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer.substr(0, 80);
      }
    }
  }
}

}  // namespace
}  // namespace devservice_test
