#pragma once
// One line of a rewrite stream's answer and what it does to the stream: plain logic over texts.
#include <optional>
#include <string>

namespace wendra {

// Where one stream stands while its lines are read.
struct StreamProgress {
  std::string result;
  std::optional<std::string> error;
  bool stopped = false;
};

// Applies one body line to the stream. Returns the result text to post as a chunk event when
// the line carried a `chunk`.
std::optional<std::string> apply_stream_line(const std::string& line, StreamProgress& progress);

}  // namespace wendra
