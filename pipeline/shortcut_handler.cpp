#include "pipeline/shortcut_handler.hpp"

#include <chrono>
#include <cstdint>

#include "pipeline/command_expansion.hpp"
#include "pipeline/refactor_stream.hpp"
#include "pipeline/simulated_keys.hpp"
#include "pipeline/slash_command.hpp"
#include "pipeline/text_rules.hpp"
#include "platform/shell.hpp"
#include "platform/threads.hpp"
#include "state/capture_shortcut.hpp"
#include "state/state_cells.hpp"

namespace wendra {

namespace {

// How long the program in front has to answer the simulated copy, and how much longer the
// capture waits for the clipboard to change when it has not answered by then.
constexpr unsigned copy_answer_ms = 300;
constexpr std::chrono::milliseconds late_copy_bound{700};

// A copy of an optional cell's value; `fallback` when the cell was never registered.
template <class Cell, class V>
V copy_or(const platform::AppHandle& app, V fallback) {
  auto cell = platform::lookup_state<Cell>(app);
  return cell ? platform::copy_out(*cell) : std::move(fallback);
}

platform::HttpClient client_of(const platform::AppHandle& app) {
  if (auto cell = platform::lookup_state<HttpClientState>(app)) return cell->client;
  // A client of this job's own with the default settings.
  auto made = platform::make_http_client(platform::default_client_bound);
  if (!made) platform::fatal_error("failed to build the HTTP client: " + made.error());
  return made.value();
}

// The matched command, looked up under the list's lock; nullopt for no match or no list.
std::optional<Command> match_command(const platform::AppHandle& app, std::string_view key) {
  auto cell = platform::lookup_state<CommandsState>(app);
  if (!cell) return std::nullopt;
  std::lock_guard guard(cell->mutex);
  return find_command(cell->value, key);
}

void start_expansion(const platform::AppHandle& app, const std::string& key, const Command& command) {
  app.backend->print_line("Command match: /" + key + " -> expanding via API");
  ExpandJob job;
  job.app = app;
  job.api_url = copy_or<ApiUrlState>(app, std::string(development_api_url));
  job.user_id = copy_or<UserIdState>(app, OptionalText{});
  job.client = client_of(app);
  job.command_id = command.id;
  job.template_text = command.template_text;
  app.backend->spawn_worker([job = std::move(job)]() mutable { expand_command(std::move(job)); });
}

void start_rewrite(const platform::AppHandle& app, std::string text) {
  RefactorJob job;
  job.app = app;
  job.text = std::move(text);
  job.organisation_id = copy_or<OrgState>(app, OptionalText{});
  job.api_url = copy_or<ApiUrlState>(app, std::string(development_api_url));
  job.token = copy_or<TokenState>(app, OptionalText{});
  job.client = client_of(app);

  if (auto last = platform::lookup_state<LastRefactorState>(app)) {
    std::lock_guard guard(last->mutex);
    last->value = LastRefactor{job.text, job.organisation_id};
  }
  // The capture runs on the main thread, so these requests are carried out at once.
  (void)platform::show_and_focus_window(app, "preview");
  app.backend->spawn_worker([job = std::move(job)]() mutable { run_refactor(std::move(job)); });
}

// The selection of the program in front, through a simulated copy; nullopt when the clipboard
// holds no text afterwards.
std::optional<std::string> capture_selection(const platform::AppHandle& app) {
  platform::Backend& desktop = *app.backend;
  // The copy must not reach the target while the shortcut's own keys are down: the held T
  // keeps the keyboard grabbed and the held Shift would turn Control+C into Control+Shift+C.
  desktop.wait_for_shortcut_release();
  std::uint64_t before = desktop.clipboard_change_count();
  simulate_copy(app);
  desktop.sleep_ms(copy_answer_ms);
  // A program slow to copy would leave us what was on the clipboard before, perhaps something
  // private copied long ago: give it a bounded while longer to change the clipboard.
  if (desktop.clipboard_change_count() == before) {
    (void)desktop.wait_for_clipboard_change(before, late_copy_bound);
  }
  return desktop.read_clipboard_text();
}

}  // namespace

void handle_shortcut(const platform::AppHandle& app, const platform::Shortcut& shortcut,
                     platform::ShortcutState state) {
  // The capture copies the cells and shows the preview at once: both need the main thread.
  platform::assert_main_thread(app, "handle_shortcut");
  if (state != platform::ShortcutState::pressed || !(shortcut == capture_shortcut)) return;

  app.backend->print_line("Shortcut Cmd/Ctrl + Shift + T Triggered!");
  if (auto target = platform::lookup_state<ForegroundHwndState>(app)) {
    platform::WindowHandle foreground = app.backend->foreground_window();
    // One of our own windows in front (the preview of an earlier capture) is no place to paste
    // into: the earlier target stays.
    if (!app.backend->is_own_window(foreground)) {
      std::lock_guard guard(target->mutex);
      target->value = foreground;
    }
  }

  auto captured = capture_selection(app);
  if (!captured) return;
  std::string text = trim_white_space(*captured);
  app.backend->print_line("Captured text: '" + text + "'");

  if (auto key = slash_command_key(text)) {
    if (auto command = match_command(app, *key)) {
      start_expansion(app, *key, *command);
      return;
    }
  }
  start_rewrite(app, std::move(text));
}

}  // namespace wendra
