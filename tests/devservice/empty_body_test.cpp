// A request whose head gives neither Content-Length nor Transfer-Encoding has an empty body
// (as `curl -X POST` sends it): it is answered at once, on a connection that stays open.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service_fixture.hpp"

namespace devservice_test {
namespace {

// One kept-alive loopback connection that sends requests and reads whole answers.
class Connection {
 public:
  explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{30, 0};  // a bound on a stuck service, not a measure
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends `request` and returns the status line and the body of its answer ("" when none came).
  std::pair<std::string, std::string> exchange(const std::string& request) {
    (void)::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    size_t head_end;
    while ((head_end = received_.find("\r\n\r\n")) == std::string::npos) {
      if (!receive()) return {};
    }
    std::string head = received_.substr(0, head_end);
    size_t length = 0;
    if (auto at = head.find("Content-Length: "); at != std::string::npos) length = std::stoul(head.substr(at + 16));
    while (received_.size() < head_end + 4 + length) {
      if (!receive()) return {};
    }
    std::string body = received_.substr(head_end + 4, length);
    received_.erase(0, head_end + 4 + length);
    return {head.substr(0, head.find("\r\n")), body};
  }

 private:
  bool receive() {
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  std::string received_;
};

TEST_F(ServiceTest, APostWithoutABodyIsAnEmptyRequest) {
  struct Case {
    const char* name;
    bool on_control;
    std::string request;
    std::string status;
    json body;
  };
  const std::vector<Case> cases = {
      {"store reset",
       true,
       "POST /__control/reset HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 200 OK",
       {{"success", true}}},
      {"fault switches off",
       true,
       "POST /__control/faults HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 400 Bad Request",
       {{"message", "O corpo da requisição não é um JSON válido."}}},
      {"sign-in",
       false,
       "POST /api/auth/sign-in/email HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 400 Bad Request",
       {{"message", "O corpo da requisição não é um JSON válido."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connection connection(c.on_control ? control : port);
    // Twice on one connection: the first request's end is known without the connection closing.
    for (int round = 0; round < 2; ++round) {
      auto [status, body] = connection.exchange(c.request);
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(json::parse(body, nullptr, false), c.body) << body;
    }
  }
}

TEST_F(ServiceTest, ABodyWithItsLengthIsStillRead) {
  Connection connection(control);
  const std::string faults = R"({"errorStatus":503})";
  auto [status, body] = connection.exchange("POST /__control/faults HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-LENGTH: " +
                                            std::to_string(faults.size()) + "\r\n\r\n" + faults);
  EXPECT_EQ(status, "HTTP/1.1 200 OK");
  EXPECT_EQ(json::parse(body, nullptr, false).value("errorStatus", 0), 503) << body;
}

}  // namespace
}  // namespace devservice_test
