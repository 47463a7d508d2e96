#include "platform/headless/headless_backend.hpp"

#include <algorithm>
#include <memory>

#include "platform/state.hpp"
#include "platform/threads.hpp"

namespace wendra::platform {

namespace {
std::string key_text(const Key& key) {
  if (key.name == KeyName::control) return "control";
  std::string text;
  if (key.character < 0x80) text.push_back(static_cast<char>(key.character));
  else text = "U+" + std::to_string(static_cast<unsigned>(key.character));
  return text;
}

// Handles of our own windows, far from the small numbers tests give other programs' windows.
constexpr WindowHandle own_window_base = 0x10000;

std::string direction_text(KeyDirection direction) {
  switch (direction) {
    case KeyDirection::press: return "press";
    case KeyDirection::release: return "release";
    case KeyDirection::click: return "click";
  }
  return "?";
}
}  // namespace

void HeadlessBackend::record(std::string action) {
  std::lock_guard guard(mutex_);
  actions_.push_back(std::move(action));
}

bool HeadlessBackend::on_main_thread_impl() { return std::this_thread::get_id() == main_thread_; }

Result<Unit> HeadlessBackend::start(Builder builder, std::shared_ptr<const AppContext> context) {
  end_process_on_terminate();
  {
    std::lock_guard guard(mutex_);
    builder_ = std::move(builder);
    if (!builder_.states) builder_.states = std::make_shared<StateRegistry>();
    context_ = std::move(context);
    main_thread_ = std::this_thread::get_id();
    started_ = true;
    for (const auto& config : context_ ? context_->windows : std::vector<WindowConfig>{}) {
      if (!config.create) continue;
      window_order_.push_back(config.label);
      auto handle = own_window_base + static_cast<WindowHandle>(window_order_.size());
      windows_[config.label] = HeadlessWindow{config, config.visible, config.visible && config.focus, handle};
    }
    for (const auto& plugin : builder_.plugins) {
      for (const auto& shortcut : plugin.shortcuts) shortcuts_.push_back(shortcut);
    }
  }
  if (builder_.setup) return builder_.setup(app());
  return Unit{};
}

Result<int> HeadlessBackend::build_and_run_impl(Builder builder, std::shared_ptr<const AppContext> context) {
  if (auto started = start(std::move(builder), std::move(context)); !started) {
    fatal_error("error while running the application: " + started.error());
  }
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return exit_code_.has_value() || restart_requested_ || !tasks_.empty(); });
      if (exit_code_ || restart_requested_) {
        loop_ended_ = true;
        return exit_code_.value_or(0);
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

AppHandle HeadlessBackend::app() {
  std::lock_guard guard(mutex_);
  return AppHandle{shared_from_this(), builder_.states, context_};
}

namespace {
// One call's answer, shared by the call and its reply: a reply that comes after invoke returned
// (from a worker, say) writes here, never into invoke's frame.
struct InvokeAnswer {
  std::mutex mutex;
  bool answered = false;
  bool returned = false;
  CommandOutcome outcome;
};
}  // namespace

CommandOutcome HeadlessBackend::invoke(const std::string& name, const Json& args, const std::string& window) {
  auto answer = std::make_shared<InvokeAnswer>();
  std::weak_ptr<HeadlessBackend> weak = weak_from_this();
  // Answers once; a late answer is only recorded ("late reply <name>"), for tests to see.
  auto settle = [answer, weak, name](CommandOutcome outcome) {
    bool late;
    {
      std::lock_guard guard(answer->mutex);
      if (answer->answered) return;
      answer->answered = true;
      late = answer->returned;
      answer->outcome = std::move(outcome);
    }
    if (auto backend = weak.lock(); backend && late) backend->record("late reply " + name);
  };
  CommandCall call;
  call.name = name;
  call.args = args;
  call.window_label = window;
  call.app = app();
  call.reply.resolve = [settle](const Json& value) { settle(CommandOutcome{true, value, {}}); };
  call.reply.reject = [settle](const std::string& error) { settle(CommandOutcome{false, {}, error}); };
  bool handled = builder_.command_handler && builder_.command_handler(call);
  std::lock_guard guard(answer->mutex);
  answer->returned = true;
  if (!handled) return CommandOutcome{false, {}, "Command " + name + " not found"};
  return answer->outcome;
}

std::size_t HeadlessBackend::drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard guard(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

bool HeadlessBackend::wait_for_workers(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return running_workers_ == 0; });
}

bool HeadlessBackend::settle(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    drain();
    {
      std::unique_lock lock(mutex_);
      if (running_workers_ == 0 && tasks_.empty()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
}

bool HeadlessBackend::has_window_impl(std::string_view label) {
  std::lock_guard guard(mutex_);
  return windows_.count(std::string(label)) > 0;
}

bool HeadlessBackend::window_request(const std::string& label, const std::string& verb,
                                     const std::function<void(HeadlessWindow&)>& change) {
  std::lock_guard guard(mutex_);
  actions_.push_back(verb + " " + label);
  auto found = windows_.find(label);
  if (found == windows_.end()) return false;
  change(found->second);
  return true;
}

bool HeadlessBackend::show_window_impl(const std::string& label) {
  return window_request(label, "show", [](HeadlessWindow& window) { window.visible = true; });
}

bool HeadlessBackend::hide_window_impl(const std::string& label) {
  return window_request(label, "hide", [](HeadlessWindow& window) {
    window.visible = false;
    window.focused = false;
  });
}

bool HeadlessBackend::focus_window_impl(const std::string& label) {
  return window_request(label, "focus", [this, &label](HeadlessWindow&) {
    // Called under the lock: exactly one window holds the focus.
    for (auto& [other, window] : windows_) window.focused = other == label;
  });
}

void HeadlessBackend::emit_to_all_pages_impl(const std::string& event, const Json& payload) {
  std::lock_guard guard(mutex_);
  actions_.push_back("emit " + event);
  emitted_.push_back(EmittedEvent{event, payload});
}

bool HeadlessBackend::post_impl(std::function<void()> task) {
  {
    std::lock_guard guard(mutex_);
    if (loop_ended_) return false;
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
  return true;
}

void HeadlessBackend::exit_app_impl(int code) {
  {
    std::lock_guard guard(mutex_);
    actions_.push_back("exit " + std::to_string(code));
    exit_code_ = code;
  }
  changed_.notify_all();
}

void HeadlessBackend::restart_app_impl() {
  {
    std::lock_guard guard(mutex_);
    actions_.push_back("restart");
    restart_requested_ = true;
  }
  changed_.notify_all();
}

WindowHandle HeadlessBackend::foreground_window_impl() {
  std::lock_guard guard(mutex_);
  actions_.push_back("foreground? " + std::to_string(foreground_));
  return foreground_;
}

bool HeadlessBackend::restore_window_impl(WindowHandle window) {
  record("restore " + std::to_string(window));
  return window != 0;
}

bool HeadlessBackend::set_foreground_window_impl(WindowHandle window) {
  std::lock_guard guard(mutex_);
  actions_.push_back("set_foreground " + std::to_string(window));
  if (window == 0) return false;
  foreground_ = window;
  return true;
}

bool HeadlessBackend::is_own_window_impl(WindowHandle window) {
  std::lock_guard guard(mutex_);
  return std::any_of(windows_.begin(), windows_.end(),
                     [&](const auto& entry) { return entry.second.handle == window; });
}

void HeadlessBackend::set_clipboard_locked(std::optional<std::string> text) {
  clipboard_ = std::move(text);
  ++clipboard_changes_;
  changed_.notify_all();
}

void HeadlessBackend::pass_time_locked(std::chrono::milliseconds time) {
  if (!pending_copy_) return;
  if (pending_copy_->second > time) {
    pending_copy_->second -= time;
    return;
  }
  auto text = std::move(pending_copy_->first);
  pending_copy_.reset();
  set_clipboard_locked(std::move(text));
}

std::uint64_t HeadlessBackend::clipboard_change_count_impl() {
  std::lock_guard guard(mutex_);
  return clipboard_changes_;
}

bool HeadlessBackend::wait_for_clipboard_change_impl(std::uint64_t since, std::chrono::milliseconds timeout) {
  std::lock_guard guard(mutex_);
  actions_.push_back("clipboard wait " + std::to_string(timeout.count()));
  if (clipboard_changes_ != since) return true;
  // Time passes up to the change or the bound, whichever comes first.
  if (pending_copy_ && pending_copy_->second <= timeout) {
    pass_time_locked(pending_copy_->second);
  } else {
    pass_time_locked(timeout);
  }
  return clipboard_changes_ != since;
}

std::optional<std::string> HeadlessBackend::read_clipboard_text_impl() {
  std::lock_guard guard(mutex_);
  actions_.push_back("clipboard read");
  return clipboard_;
}

bool HeadlessBackend::write_clipboard_text_impl(const std::string& text) {
  std::lock_guard guard(mutex_);
  actions_.push_back("clipboard write " + text);
  set_clipboard_locked(text);
  return true;
}

Result<Unit> HeadlessBackend::open_key_injection_impl() {
  std::lock_guard guard(mutex_);
  if (!key_injection_error_) return Unit{};
  actions_.push_back("keyboard unavailable");
  return Result<Unit>::failure(*key_injection_error_);
}

bool HeadlessBackend::inject_key_impl(const Key& key, KeyDirection direction) {
  std::lock_guard guard(mutex_);
  if (refuse_keys_) {
    actions_.push_back("key refused " + key_text(key) + " " + direction_text(direction));
    return false;
  }
  actions_.push_back("key " + key_text(key) + " " + direction_text(direction));
  if (key.name == KeyName::control) {
    if (direction == KeyDirection::press) control_down_ = true;
    if (direction == KeyDirection::release) control_down_ = false;
  } else if (control_down_ && direction == KeyDirection::click && key.character == U'c' && selection_) {
    // The program in front copies its selection, at once or after its delay.
    if (copy_delay_.count() > 0) {
      pending_copy_.emplace(selection_, copy_delay_);
    } else {
      set_clipboard_locked(selection_);
    }
  }
  return true;
}

Result<Unit> HeadlessBackend::register_shortcut_impl(const Shortcut& shortcut) {
  std::lock_guard guard(mutex_);
  actions_.push_back("register_shortcut " + std::to_string(shortcut.id()));
  if (shortcut_error_) return Result<Unit>::failure(*shortcut_error_);
  shortcuts_.push_back(shortcut);
  return Unit{};
}

Result<Unit> HeadlessBackend::build_tray_icon_impl(TrayIconSettings settings) {
  std::lock_guard guard(mutex_);
  actions_.push_back("tray " + settings.tooltip);
  tray_ = std::move(settings);
  return Unit{};
}

void HeadlessBackend::spawn_worker_impl(std::function<void()> work) {
  {
    std::lock_guard guard(mutex_);
    ++running_workers_;
  }
  auto self = shared_from_this();
  Backend::spawn_worker_impl([self, work = std::move(work)] {
    work();
    {
      std::lock_guard guard(self->mutex_);
      --self->running_workers_;
    }
    self->changed_.notify_all();
  });
}

void HeadlessBackend::spawn_task_impl(std::function<void()> task) {
  record("spawn_task");
  Backend::spawn_task_impl(std::move(task));
}

void HeadlessBackend::print_line_impl(std::string_view line) {
  std::lock_guard guard(mutex_);
  actions_.push_back("print " + std::string(line));
  printed_.emplace_back(line);
}

void HeadlessBackend::sleep_ms_impl(unsigned milliseconds) {
  bool real;
  {
    std::lock_guard guard(mutex_);
    actions_.push_back("sleep " + std::to_string(milliseconds));
    real = real_sleep_;
    pass_time_locked(std::chrono::milliseconds(milliseconds));
  }
  if (real) Backend::sleep_ms_impl(milliseconds);
}

void HeadlessBackend::press_shortcut(ShortcutState state, Shortcut shortcut) {
  AppHandle handle = app();
  for (const auto& plugin : builder_.plugins) {
    if (plugin.shortcut_handler) plugin.shortcut_handler(handle, shortcut, state);
  }
}

void HeadlessBackend::click_tray(const TrayEvent& event) {
  std::optional<TrayIconSettings> settings;
  {
    std::lock_guard guard(mutex_);
    settings = tray_;
  }
  if (settings && settings->on_tray_event) settings->on_tray_event(app(), event);
}

void HeadlessBackend::choose_menu_item(const std::string& id) {
  std::optional<TrayIconSettings> settings;
  {
    std::lock_guard guard(mutex_);
    settings = tray_;
  }
  if (settings && settings->on_menu_event) settings->on_menu_event(app(), MenuEvent{id});
}

void HeadlessBackend::close_window(const std::string& label) {
  std::lock_guard guard(mutex_);
  windows_.erase(label);
  std::erase(window_order_, label);
}

std::vector<std::string> HeadlessBackend::actions() {
  std::lock_guard guard(mutex_);
  return actions_;
}
std::vector<EmittedEvent> HeadlessBackend::emitted() {
  std::lock_guard guard(mutex_);
  return emitted_;
}
std::vector<std::string> HeadlessBackend::printed() {
  std::lock_guard guard(mutex_);
  return printed_;
}
std::vector<std::string> HeadlessBackend::window_labels() {
  std::lock_guard guard(mutex_);
  return window_order_;
}
std::optional<HeadlessWindow> HeadlessBackend::window(const std::string& label) {
  std::lock_guard guard(mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second;
}
std::optional<int> HeadlessBackend::exit_code() {
  std::lock_guard guard(mutex_);
  return exit_code_;
}
bool HeadlessBackend::restart_requested() {
  std::lock_guard guard(mutex_);
  return restart_requested_;
}
std::vector<Shortcut> HeadlessBackend::registered_shortcuts() {
  std::lock_guard guard(mutex_);
  return shortcuts_;
}
std::optional<TrayIconSettings> HeadlessBackend::tray_icon() {
  std::lock_guard guard(mutex_);
  return tray_;
}
void HeadlessBackend::set_clipboard(std::optional<std::string> text) {
  std::lock_guard guard(mutex_);
  set_clipboard_locked(std::move(text));
}
void HeadlessBackend::set_foreground(WindowHandle window) {
  std::lock_guard guard(mutex_);
  foreground_ = window;
}
void HeadlessBackend::set_key_injection_error(std::optional<std::string> error) {
  std::lock_guard guard(mutex_);
  key_injection_error_ = std::move(error);
}
void HeadlessBackend::refuse_key_injection(bool refuse) {
  std::lock_guard guard(mutex_);
  refuse_keys_ = refuse;
}
void HeadlessBackend::set_shortcut_error(std::optional<std::string> error) {
  std::lock_guard guard(mutex_);
  shortcut_error_ = std::move(error);
}
void HeadlessBackend::set_real_sleep(bool real) {
  std::lock_guard guard(mutex_);
  real_sleep_ = real;
}
void HeadlessBackend::set_selection(std::optional<std::string> selected_text) {
  std::lock_guard guard(mutex_);
  selection_ = std::move(selected_text);
}
void HeadlessBackend::set_copy_delay(std::chrono::milliseconds delay) {
  std::lock_guard guard(mutex_);
  copy_delay_ = delay;
}

}  // namespace wendra::platform
