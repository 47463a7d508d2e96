/*
 * Interprets one line of the streamed rewrite answer. Only a valid UTF-8 line starting with "data:
 * " whose rest parses as a JSON object counts; it may add a chunk, end the stream with done, or
 * end it with an error.
 */
#include "pipeline/refactor_stream_line.hpp"

#include <string_view>

#include "pipeline/text_rules.hpp"
#include "platform/json.hpp"

namespace wendra {

namespace {
constexpr std::string_view data_prefix = "data: ";
constexpr int stream_line_depth_limit = 128;
}  // namespace

std::optional<std::string> apply_stream_line(const std::string& line, StreamProgress& progress) {
  if (!is_valid_utf8(line)) return std::nullopt;
  if (line.compare(0, data_prefix.size(), data_prefix) != 0) return std::nullopt;
  auto value = parse_json(std::string_view(line).substr(data_prefix.size()), stream_line_depth_limit);
  if (!value || !value->is_object()) return std::nullopt;

  std::optional<std::string> chunk_event;
  auto chunk = value->find("chunk");
  if (chunk != value->end() && chunk->is_string()) {
    const auto& piece = chunk->get_ref<const std::string&>();
    // Written as a subtraction so the sum cannot overflow; the result never exceeds the bound, so
    // the right side stays non-negative. With 10 bytes of room left, an 11-byte piece trips it.
    if (piece.size() > max_result_bytes - progress.result.size()) {
      progress.oversized = true;
      progress.stopped = true;
      return std::nullopt;
    }
    progress.result += piece;
    chunk_event = progress.result;
  }
  auto done = value->find("done");
  if (done != value->end() && done->is_boolean() && done->get<bool>()) {
    progress.stopped = true;
    return chunk_event;
  }
  auto error = value->find("error");
  if (error != value->end() && error->is_string()) {
    progress.error = error->get<std::string>();
    progress.stopped = true;
  }
  return chunk_event;
}

}  // namespace wendra
