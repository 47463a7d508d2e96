#include "pipeline/command_expansion.hpp"

#include "pipeline/paste_back.hpp"
#include "pipeline/text_rules.hpp"
#include "platform/shell.hpp"
#include "platform/threads.hpp"
#include "state/state_cells.hpp"

namespace wendra {

namespace {

// The unreserved characters but the dot: a segment "." or ".." would be taken as a step of the
// path and removed (".." climbing one level), so a dot goes encoded too.
bool is_kept_as_is(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
         byte == '_' || byte == '~';
}

// Every other byte as %XX, so the id is always exactly one path segment.
std::string encode_path_segment(std::string_view segment) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char byte : segment) {
    if (is_kept_as_is(byte)) {
      encoded.push_back(static_cast<char>(byte));
    } else {
      encoded.push_back('%');
      encoded.push_back(hex[byte >> 4]);
      encoded.push_back(hex[byte & 0x0F]);
    }
  }
  return encoded;
}

std::string command_use_body(const std::optional<std::string>& user_id) {
  Json body = Json::object();
  if (user_id) body["userId"] = *user_id;
  return to_json_text(body);
}

// The service's `text` when it answered with an object holding a string `text`, else the
// command's own template. No case is reported.
std::string settle_expanded_text(const ExpandJob& job) {
  auto sent =
      platform::post_json(job.client, command_use_url(job.api_url, job.command_id), command_use_body(job.user_id));
  if (!sent) return job.template_text;
  auto answer = platform::read_json_body(sent.value());
  platform::close_response(sent.value());
  if (!answer || !answer.value().is_object()) return job.template_text;
  auto text = answer.value().find("text");
  if (text == answer.value().end() || !text->is_string()) return job.template_text;
  return text->get<std::string>();
}

platform::WindowHandle current_target_window(const platform::AppHandle& app) {
  auto cell = platform::lookup_state<ForegroundHwndState>(app);
  return cell ? platform::copy_out(*cell) : 0;
}

}  // namespace

std::string command_use_url(const std::string& api_url, std::string_view command_id) {
  return api_url + "/api/commands/" + encode_path_segment(command_id) + "/use";
}

void emit_fill_variables(const platform::AppHandle& app, const std::string& template_text,
                         const std::vector<std::string>& variables) {
  // Run on the main thread, the requests below are carried out at once and in this order.
  platform::assert_main_thread(app, "emit_fill_variables");
  // A preview left open from an earlier rewrite stays on top of every window and would cover
  // the dialog that `main` is about to show.
  if (auto preview_window = platform::find_window(app, "preview")) (void)platform::hide_window(*preview_window);
  (void)platform::show_and_focus_window(app, "main");
  Json payload = {{"template", template_text}, {"variables", variables}};
  (void)platform::emit_to_all_pages(app, "fill-variables", payload);
}

void expand_command(ExpandJob job) {
  std::string expanded = settle_expanded_text(job);
  std::vector<std::string> variables = extract_placeholders(expanded);
  if (!variables.empty()) {
    platform::AppHandle app = job.app;
    (void)platform::post_to_main_thread(app, [app, expanded = std::move(expanded), variables = std::move(variables)] {
      emit_fill_variables(app, expanded, variables);
    });
    return;
  }
  // Read only now: a capture made while the request was out redirects the paste.
  platform::WindowHandle target_window = current_target_window(job.app);
  (void)job.app.backend->write_clipboard_text(expanded);
  job.app.backend->sleep_ms(100);
  restore_and_paste(job.app, target_window);
}

}  // namespace wendra
