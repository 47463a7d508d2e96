/*
 * Records an accepted rewrite with the service, then pastes it back. The request body comes from
 * the job, goes out with the session token, and the paste follows a short wait whatever the post's
 * outcome.
 */
#include "pipeline/history_report.hpp"

#include "pipeline/paste_back.hpp"
#include "platform/backend.hpp"
#include "platform/json.hpp"

namespace wendra {

std::string history_record_body(const AcceptJob& job) {
  Json body = Json::object();
  if (job.organisation_id) body["orgId"] = *job.organisation_id;
  body["originalText"] = job.original_text;
  body["refactoredText"] = job.refactored_text;
  body["type"] = "refactor";
  return to_json_text(body);
}

void save_history_and_paste(AcceptJob job) {
  auto sent = platform::post_json(job.client, job.api_url + "/api/history", history_record_body(job),
                                  bearer_headers(job.token));
  // A failed post is only logged; the wait and the paste below still run.
  if (!sent) {
    job.app.backend->print_line("[accept_refactor] Failed to save history: " + sent.error().message);
  } else {
    // The answer is not looked at.
    platform::close_response(sent.value());
  }
  job.app.backend->sleep_ms(150);
  restore_and_paste(job.app, job.target_window);
}

}  // namespace wendra
