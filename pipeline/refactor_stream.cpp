#include "pipeline/refactor_stream.hpp"

#include "pipeline/refactor_events.hpp"
#include "platform/json.hpp"

namespace wendra {

namespace {

// A failure to connect or a time-out says the service is out of reach; anything else, that the
// exchange went wrong.
const char* failure_message(const platform::HttpError& failure) {
  bool unreachable = platform::is_connect_error(failure) || platform::is_timeout_error(failure);
  return unreachable ? no_connection_message : send_failed_message;
}

}  // namespace

std::string refactor_request_body(const std::string& text, const std::optional<std::string>& organisation_id) {
  Json body = Json::object();
  if (organisation_id) body["orgId"] = *organisation_id;
  body["text"] = text;
  return to_json_text(body);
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
    post_refactor_error(app, failure_message(sent.error()));
    return;
  }

  platform::HttpResponse& response = sent.value();
  StreamProgress progress;
  std::optional<platform::HttpError> read_failure;
  while (!progress.stopped) {
    auto line = platform::read_body_line(response);
    if (!line) {
      // A body that breaks off (reset, stall, a line past the bound) is no complete rewrite.
      read_failure = std::move(line.error());
      break;
    }
    if (line.value().ended) break;
    if (auto chunk = apply_stream_line(line.value().text, progress)) post_refactor_chunk(app, std::move(*chunk));
  }
  platform::close_response(response);

  if (read_failure) {
    post_refactor_error(app, failure_message(*read_failure));
  } else if (progress.oversized) {
    // Like a line past its bound: the answer is cut off as a broken exchange, nothing to accept.
    post_refactor_error(app, send_failed_message);
  } else if (progress.error) {
    post_refactor_error(app, std::move(*progress.error));
  } else if (progress.result.empty()) {
    post_empty_refactor_error(app);
  } else {
    post_refactor_done(app, std::move(text), std::move(progress.result));
  }
}

}  // namespace wendra
