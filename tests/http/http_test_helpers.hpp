#pragma once
// Small helpers of the HTTP client tests.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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

using BodyReadResult = Result<BodyRead, HttpError>;

// The text of a read that handed out a line or piece; nullopt at the body's end or on a failure.
inline std::optional<std::string> text_of(const BodyReadResult& read) {
  if (!read || read.value().ended) return std::nullopt;
  return read.value().text;
}

// The value of a body read as JSON; nullopt when the reading failed.
inline std::optional<Json> json_of(const Result<Json, HttpError>& read) {
  if (!read) return std::nullopt;
  return read.value();
}

inline bool is_clean_end(const BodyReadResult& read) { return read && read.value().ended; }

// The body's lines up to its clean end or a failed read, whose error `failure` then receives.
inline std::vector<std::string> all_lines(HttpResponse& response, std::optional<HttpError>* failure = nullptr) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100000; ++i) {
    auto line = read_body_line(response);
    if (!line) {
      if (failure) *failure = line.error();
      break;
    }
    if (line.value().ended) break;
    lines.push_back(std::move(line.value().text));
  }
  return lines;
}

}  // namespace wendra::platform::testing
