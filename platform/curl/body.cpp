// Reading a response: its head's headers, the body as lines, pieces or one JSON value, and
// closing it early.
#include <algorithm>
#include <cctype>

#include "platform/curl/body_lines.hpp"
#include "platform/curl/transfer.hpp"

namespace wendra::platform {

namespace {

HttpError closed_error() { return HttpError{HttpErrorKind::other, "the response was closed"}; }

// Ends a transfer whose body is larger than its reader takes: what was held is freed at once.
void fail_oversized(HttpResponseImpl& state, std::string what) {
  state.failure = HttpError{HttpErrorKind::other, std::move(what)};
  end_transfer(state);
}

// Drives the transfer until `ready()` holds; false at the end of the body or on failure.
bool pull_until(HttpResponseImpl& state, const std::function<bool()>& ready) {
  state.reader_ready = &ready;
  DriveOutcome outcome = drive_transfer(state, ready, /*per_read=*/true);
  state.reader_ready = nullptr;
  return outcome == DriveOutcome::ready;
}

}  // namespace

std::optional<std::string> response_header(const HttpResponse& response, std::string_view name) {
  if (!response.impl) return std::nullopt;
  for (const auto& [key, value] : response.impl->headers) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return value;
  }
  return std::nullopt;
}

Result<BodyRead, HttpError> read_body_line(HttpResponse& response) {
  using R = Result<BodyRead, HttpError>;
  if (!response.impl) return R::failure(closed_error());
  HttpResponseImpl& state = *response.impl;
  for (;;) {
    bool at_end = !state.failure && state.finished && state.result == CURLE_OK;
    std::string line;
    switch (cut_line(state.pending, state.line_scan_from, max_body_line_bytes, at_end, line)) {
      case LineCut::line: return BodyRead{std::move(line)};
      case LineCut::too_long:
        // The line would grow without a limit; the rest of the body is dropped unread.
        fail_oversized(state, "a body line longer than " + std::to_string(max_body_line_bytes) + " bytes");
        return R::failure(*state.failure);
      case LineCut::incomplete: break;
    }
    if (state.failure) return R::failure(*state.failure);
    if (at_end) {
      end_transfer(state);  // the connection goes back to the client's pool
      return BodyRead{.ended = true};
    }
    std::size_t had = state.pending.size();
    if (!pull_until(state, [&state, had] { return state.pending.size() > had; }) && state.failure)
      return R::failure(*state.failure);
  }
}

Result<BodyRead, HttpError> read_body_piece(HttpResponse& response) {
  using R = Result<BodyRead, HttpError>;
  if (!response.impl) return R::failure(closed_error());
  HttpResponseImpl& state = *response.impl;
  if (state.pending.empty() && !state.failure) pull_until(state, [&state] { return !state.pending.empty(); });
  if (!state.pending.empty()) {
    std::size_t size = std::min(state.pending.size(), read_buffer_size);
    std::string piece = state.pending.substr(0, size);
    state.pending.erase(0, size);
    state.line_scan_from = 0;
    return BodyRead{std::move(piece)};
  }
  if (state.failure) return R::failure(*state.failure);
  end_transfer(state);
  return BodyRead{.ended = true};
}

Result<Json, HttpError> read_json_body(HttpResponse& response, std::size_t max_bytes) {
  using R = Result<Json, HttpError>;
  if (!response.impl) return R::failure(closed_error());
  HttpResponseImpl& state = *response.impl;
  // To the end of the body, or until it has shown itself too large.
  pull_until(state, [&state, max_bytes] { return state.pending.size() > max_bytes; });
  if (!state.failure && state.pending.size() > max_bytes)
    fail_oversized(state, "a body longer than " + std::to_string(max_bytes) + " bytes");
  if (state.failure) return R::failure(*state.failure);
  std::string text = std::move(state.pending);
  state.pending.clear();
  state.line_scan_from = 0;
  end_transfer(state);
  auto value = parse_json(text);
  if (!value) return R::failure(HttpError{HttpErrorKind::other, "the body is not JSON"});
  return std::move(*value);
}

std::optional<HttpError> response_failure(const HttpResponse& response) {
  if (!response.impl) return closed_error();
  return response.impl->failure;
}

void close_response(HttpResponse& response) {
  if (response.impl) end_transfer(*response.impl);
}

}  // namespace wendra::platform
