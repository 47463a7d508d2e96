/*
 * Turns the rewrite worker's reports into page events. Each public post_ function packs its
 * arguments into a task posted to the main thread, where the matching emitter in the anonymous
 * namespace sends one event to all pages. The worker posts a reset first, then chunks, then one
 * closing done or error.
 */
#include "pipeline/refactor_events.hpp"

#include "pipeline/refactor_stream.hpp"
#include "platform/shell.hpp"

namespace wendra {

namespace {

void emit_refactor_reset(const platform::AppHandle& app) {
  (void)platform::emit_to_all_pages(app, "refactor-reset", Json(nullptr));
}
void emit_refactor_chunk(const platform::AppHandle& app, const std::string& text) {
  (void)platform::emit_to_all_pages(app, "refactor-chunk", Json(text));
}
void emit_refactor_done(const platform::AppHandle& app, const Json& payload) {
  (void)platform::emit_to_all_pages(app, "refactor-done", payload);
}
void emit_refactor_error(const platform::AppHandle& app, const std::string& message) {
  (void)platform::emit_to_all_pages(app, "refactor-error", Json(message));
}
// The empty-result text is a fixed message from refactor_stream.hpp, so this emitter takes no
// argument.
void emit_empty_refactor_error(const platform::AppHandle& app) {
  (void)platform::emit_to_all_pages(app, "refactor-error", Json(empty_result_message));
}

}  // namespace

void post_refactor_reset(const platform::AppHandle& app) {
  (void)platform::post_to_main_thread(app, [app] { emit_refactor_reset(app); });
}

// Carries the whole text gathered so far, not only the newest piece; it is moved into the task,
// which may run after this call returns.
void post_refactor_chunk(const platform::AppHandle& app, std::string result_so_far) {
  (void)platform::post_to_main_thread(app, [app, text = std::move(result_so_far)] { emit_refactor_chunk(app, text); });
}

void post_refactor_done(const platform::AppHandle& app, std::string original, std::string refactored) {
  // Pairs the captured text with the rewrite, e.g. {"original":"hi","refactored":"Hello."}.
  Json payload = {{"original", std::move(original)}, {"refactored", std::move(refactored)}};
  (void)platform::post_to_main_thread(app, [app, payload = std::move(payload)] { emit_refactor_done(app, payload); });
}

void post_refactor_error(const platform::AppHandle& app, std::string message) {
  (void)platform::post_to_main_thread(app, [app, message = std::move(message)] { emit_refactor_error(app, message); });
}

void post_empty_refactor_error(const platform::AppHandle& app) {
  (void)platform::post_to_main_thread(app, [app] { emit_empty_refactor_error(app); });
}

}  // namespace wendra
