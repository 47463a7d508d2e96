/*
 * Carries out the preview's three answers to a rewrite. Accept puts the rewrite on the clipboard,
 * hides the preview and hands a worker the history report and the paste into the last captured
 * window. Discard only hides the preview, and retry reruns the stream for the last captured text.
 * The state cells are copied on this thread, so each worker owns its inputs.
 */
#include "pipeline/review_commands.hpp"

#include "pipeline/history_report.hpp"
#include "pipeline/refactor_stream.hpp"
#include "platform/shell.hpp"

namespace wendra {

namespace {

// The window of the latest capture; 0 when the cell is missing.
platform::WindowHandle target_window_of(const platform::AppHandle& app) {
  auto cell = platform::lookup_state<ForegroundHwndState>(app);
  return cell ? platform::copy_out(*cell) : 0;
}

void show_preview(const platform::AppHandle& app) { (void)platform::show_and_focus_window(app, "preview"); }

}  // namespace

void accept_refactor(const platform::AppHandle& app, std::string text, std::string original_text,
                     const std::shared_ptr<OrgState>& org_state, const std::shared_ptr<TokenState>& token_state,
                     const std::shared_ptr<ApiUrlState>& api_url_state,
                     const std::shared_ptr<HttpClientState>& client_state) {
  (void)app.backend->write_clipboard_text(text);
  discard_refactor(app);

  AcceptJob job;
  job.app = app;
  job.target_window = target_window_of(app);
  job.organisation_id = platform::copy_out(*org_state);
  job.token = platform::copy_out(*token_state);
  job.api_url = platform::copy_out(*api_url_state);
  job.client = client_state->client;
  job.original_text = std::move(original_text);
  job.refactored_text = std::move(text);
  app.backend->spawn_worker([job = std::move(job)]() mutable { save_history_and_paste(std::move(job)); });
}

void discard_refactor(const platform::AppHandle& app) {
  if (auto preview = platform::find_window(app, "preview")) (void)platform::hide_window(*preview);
}

void retry_refactor(const platform::AppHandle& app, const std::shared_ptr<LastRefactorState>& last_state,
                    const std::shared_ptr<TokenState>& token_state, const std::shared_ptr<ApiUrlState>& api_url_state,
                    const std::shared_ptr<HttpClientState>& client_state) {
  std::optional<LastRefactor> last = platform::copy_out(*last_state);
  // With no stored capture, retry does nothing and shows no preview.
  if (!last) return;

  RefactorJob job;
  job.app = app;
  job.text = std::move(last->text);
  job.organisation_id = std::move(last->organisation_id);  // the organisation of the capture
  // The token and URL are the current ones, not those of the capture.
  job.token = platform::copy_out(*token_state);
  job.api_url = platform::copy_out(*api_url_state);
  job.client = client_state->client;

  show_preview(app);
  app.backend->spawn_worker([job = std::move(job)]() mutable { run_refactor(std::move(job)); });
}

}  // namespace wendra
