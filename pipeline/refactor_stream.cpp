#include "pipeline/refactor_stream.hpp"

#include "pipeline/refactor_events.hpp"
#include "pipeline/text_rules.hpp"
#include "platform/json.hpp"

namespace wendra {

namespace {
constexpr std::string_view data_prefix = "data: ";
constexpr int stream_line_depth_limit = 128;
}  // namespace

std::string refactor_request_body(const std::string& text, const std::optional<std::string>& organisation_id) {
  Json body = Json::object();
  if (organisation_id) body["orgId"] = *organisation_id;
  body["text"] = text;
  return to_json_text(body);
}

std::optional<std::string> apply_stream_line(const std::string& line, StreamProgress& progress) {
  if (!is_valid_utf8(line)) return std::nullopt;
  if (line.compare(0, data_prefix.size(), data_prefix) != 0) return std::nullopt;
  auto value = parse_json(std::string_view(line).substr(data_prefix.size()), stream_line_depth_limit);
  if (!value || !value->is_object()) return std::nullopt;

  std::optional<std::string> chunk_event;
  auto chunk = value->find("chunk");
  if (chunk != value->end() && chunk->is_string()) {
    progress.result += chunk->get<std::string>();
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

void run_refactor(RefactorJob job) {
  post_refactor_reset(job.app);
  stream_refactor(std::move(job.app), std::move(job.text), std::move(job.organisation_id), std::move(job.api_url),
                  std::move(job.token), std::move(job.client));
}

void stream_refactor(platform::AppHandle app, std::string text, std::optional<std::string> organisation_id,
                     std::string api_url, std::optional<std::string> token, platform::HttpClient client) {
  std::string body = refactor_request_body(text, organisation_id);
  std::string url = api_url + "/api/refactor";
  auto sent = platform::post_json(client, url, body, bearer_headers(token));
  if (!sent) {
    const auto& failure = sent.error();
    bool unreachable = platform::is_connect_error(failure) || platform::is_timeout_error(failure);
    post_refactor_error(app, unreachable ? no_connection_message : send_failed_message);
    return;
  }

  platform::HttpResponse& response = sent.value();
  StreamProgress progress;
  // A failed read ends the body just as its end does.
  while (!progress.stopped) {
    auto line = platform::read_body_line(response);
    if (!line) break;
    if (auto chunk = apply_stream_line(*line, progress)) post_refactor_chunk(app, std::move(*chunk));
  }
  platform::close_response(response);

  if (progress.error) {
    post_refactor_error(app, std::move(*progress.error));
  } else if (progress.result.empty()) {
    post_empty_refactor_error(app);
  } else {
    post_refactor_done(app, std::move(text), std::move(progress.result));
  }
}

}  // namespace wendra
