#pragma once
// Small helpers of the HTTP client tests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/http.hpp"

namespace wendra::platform::testing {

using namespace std::chrono_literals;

inline HttpClient client_with_bound(std::chrono::milliseconds bound) {
  auto made = make_http_client(bound);
  EXPECT_TRUE(made.ok());
  return made.value();
}

// A response head with a Content-Length, followed by the body.
inline std::string reply(const std::string& body, const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::vector<std::string> all_lines(HttpResponse& response, HttpError* failure = nullptr) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100000; ++i) {
    auto line = read_body_line(response, failure);
    if (!line) break;
    lines.push_back(*line);
  }
  return lines;
}

}  // namespace wendra::platform::testing
