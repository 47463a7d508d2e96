#pragma once
// One line of a rewrite stream's answer and what it does to the stream: plain logic over texts.
#include <cstddef>
#include <optional>
#include <string>

namespace wendra {

// The longest result text a stream may gather, as long as the longest body line. Every chunk
// event carries the whole text so far, so without a bound a service could make the pages receive
// the square of what it sends.
inline constexpr std::size_t max_result_bytes = 8 * 1024 * 1024;

// Where one stream stands while its lines are read.
struct StreamProgress {
  std::string result;
  std::optional<std::string> error;
  bool stopped = false;
  bool oversized = false;  // a chunk would have taken the result past `max_result_bytes`
};

// Applies one body line to the stream. Returns the result text to post as a chunk event when
// the line carried a `chunk`; a chunk past the bound stops the stream as `oversized` instead.
std::optional<std::string> apply_stream_line(const std::string& line, StreamProgress& progress);

}  // namespace wendra
