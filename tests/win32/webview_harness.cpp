#include "tests/win32/webview_harness.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <set>
#include <thread>

#include "app/configuration.hpp"
#include "platform/backend.hpp"
#include "platform/detached_thread.hpp"
#include "platform/shell.hpp"

namespace wendra::test {

namespace {

using Control = char* (*)(const char*);
using Free = void (*)(char*);

struct FakeControl {
  Control control = nullptr;
  Free free = nullptr;
};

// The fake beside the suite, the same module the shell loads.
const FakeControl& fake() {
  static FakeControl functions = [] {
    wchar_t path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    std::wstring folder(path, length);
    folder = folder.substr(0, folder.find_last_of(L"\\/"));
    HMODULE module = LoadLibraryW((folder + L"\\WebView2Loader.dll").c_str());
    FakeControl found;
    if (!module) return found;
    found.control = reinterpret_cast<Control>(reinterpret_cast<void*>(GetProcAddress(module, "fake_webview2_control")));
    found.free = reinterpret_cast<Free>(reinterpret_cast<void*>(GetProcAddress(module, "fake_webview2_free")));
    return found;
  }();
  return functions;
}

// A step waits for something that must happen (a view made, a page loaded, a message answered):
// bounded by the event, with room for a machine where Wine starts slowly (with another Wine
// session on the machine each Wine process starts in seconds, and one view of three was seen
// still unmade after 10 s). A passing step takes milliseconds.
constexpr auto step_limit = std::chrono::seconds(60);

// Runs the steps in order, each in a main-thread task of its own posted from another thread a
// moment later: the message loop runs in between, so what the shell and the fake queue runs too
// (a task posted from a task would run in the same turn of the loop).
struct StepRunner {
  ShellRun* run = nullptr;
  std::vector<Step> steps;
  std::size_t next = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // When a step last ran, for the watchdog: the step limit is only checked when a step runs.
  std::atomic<std::int64_t> last_turn_ms{now_ms()};

  static std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void go(const std::shared_ptr<StepRunner>& self) {
    // One short thread per step: a std::thread here is the pattern winpthreads mishandles.
    bool started = platform::start_detached_thread([self] {
      Sleep(2);
      if (!self->run->backend->post([self] { self->take_step(self); })) {
        std::fprintf(stderr, "step %zu could not be posted: the shell's loop has ended\n", self->next);
      }
    });
    if (!started) {
      ADD_FAILURE() << "cannot start the thread that posts step " << self->next;
      self->run->backend->exit_app(1);
    }
  }

  void take_step(const std::shared_ptr<StepRunner>& self) {
    self->last_turn_ms = now_ms();
    if (self->next == self->steps.size() || ::testing::Test::HasFatalFailure()) {
      self->run->backend->exit_app(0);
      return;
    }
    if (self->steps[self->next].run(*self->run)) {
      ++self->next;
      self->started = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - self->started > step_limit) {
      ADD_FAILURE() << "step " << self->next
                    << " was not done in time; the fake's views: " << fake_control({{"op", "views"}})
                    << "; its log: " << fake_control({{"op", "log"}, {"since", 0}});
      self->run->backend->exit_app(1);
      return;
    }
    self->go(self);
  }
};

}  // namespace

Json fake_control(const Json& request) {
  const FakeControl& functions = fake();
  if (!functions.control) {
    ADD_FAILURE() << "the fake WebView2Loader.dll is not beside the suite";
    return Json{{"error", "no fake"}};
  }
  char* reply = functions.control(to_json_text(request).c_str());
  Json parsed = parse_json(reply ? reply : "null").value_or(Json());
  if (functions.free) functions.free(reply);
  return parsed;
}

int ShellRun::view_number(const std::string& label) const {
  HWND window = reinterpret_cast<HWND>(backend->window_handle(label));
  Json views = fake_control({{"op", "views"}});
  int found = -1;
  for (const auto& entry : views) {
    if (entry.value("view", -1) >= first_view && entry.value("parent", Json()).is_number() &&
        entry["parent"].get<std::intptr_t>() == reinterpret_cast<std::intptr_t>(window) &&
        !entry.value("closed", false)) {
      found = entry["view"];
    }
  }
  return found;
}

Json ShellRun::view(const std::string& label) const {
  int number = view_number(label);
  for (const auto& entry : fake_control({{"op", "views"}})) {
    if (entry.value("view", -1) == number) return entry;
  }
  return Json();
}

Json ShellRun::log_since(long since) const {
  return fake_control({{"op", "log"}, {"since", since}}).value("entries", Json::array());
}

long ShellRun::log_end() const { return fake_control({{"op", "log"}, {"since", 0}}).value("next", 0L); }

Json ShellRun::post(const std::string& label, const Json& message, const std::string& source, bool frame) const {
  Json request{{"op", "post"}, {"view", view_number(label)}, {"source", source}, {"json", to_json_text(message)}};
  if (frame) request["frame"] = true;
  return fake_control(request);
}

std::vector<Json> ShellRun::posted_since(const std::string& label, long since) const {
  int number = view_number(label);
  std::vector<Json> messages;
  for (const auto& entry : log_since(since)) {
    if (entry.value("view", -1) != number || entry.value("kind", "") != "post_json") continue;
    messages.push_back(parse_json(entry.value("text", "null")).value_or(Json()));
  }
  return messages;
}

platform::Asset compressed_asset(const std::string& content, const char* mime_type) {
  static std::deque<std::string> stored;
  std::string& out = stored.emplace_back(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                        reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return platform::Asset{reinterpret_cast<const std::uint8_t*>(out.data()), out.size(), content.size(), mime_type};
}

ShellSetup product_setup() {
  platform::AssetTable table;
  table.files["/index.html"] = compressed_asset("<!doctype html><title>Wendra</title><p>Olá", "text/html");
  table.files["/assets/page.js"] = compressed_asset("console.log('página');", "text/javascript");
  table.files["/logo.png"] = compressed_asset(std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png");
  ShellSetup setup;
  setup.context = std::make_shared<platform::AppContext>(build_app_context(table, {}, {}));
  return setup;
}

void run_shell(ShellSetup setup, std::vector<Step> steps) {
  ShellRun run;
  platform::win32::ShellOptions options;
  options.single_instance = setup.single_instance;
  ShellRun* shell_run = &run;
  options.open_url = [shell_run](const std::string& url) {
    shell_run->opened.push_back(url);
    return true;
  };
  run.backend = platform::win32::make_win32_backend(options);
  run.first_view = static_cast<int>(fake_control({{"op", "views"}}).size());

  platform::Builder builder = platform::make_builder();
  if (setup.link_click_script)
    platform::add_plugin(builder, platform::Plugin{.name = "opener", .link_click_script = true});
  platform::CommandHandler handler = setup.command_handler;
  platform::set_command_handler(builder, [shell_run, handler](platform::CommandCall& call) {
    shell_run->own_calls.push_back(call);
    if (handler) return handler(call);
    // A few of the program's commands, answered with their names; the rest are unknown.
    static const std::set<std::string> known = {"sync_token", "accept_refactor", "greet"};
    if (!known.count(call.name)) return false;
    call.reply.resolve(Json(call.name));
    return true;
  });
  auto runner = std::make_shared<StepRunner>();
  runner->run = &run;
  // First of all: every window's view exists and has started its page.
  runner->steps.push_back([](ShellRun& shell) -> bool {
    for (const auto& config : shell.backend->app().context->windows) {
      Json view = shell.view(config.label);
      if (!view.is_object() || view.value("uri", "").empty()) return false;
    }
    return true;
  });
  for (auto& step : steps) runner->steps.push_back(std::move(step));
  platform::set_setup_hook(builder, [runner](const platform::AppHandle&) -> Result<Unit> {
    runner->go(runner);
    return success();
  });
  // A stalled main loop runs no step, so no step limit can end it: end the process with what
  // was seen rather than wait for the suite's time-out, whose kill loses the buffered output.
  std::atomic<bool> loop_ended{false};
  std::thread watchdog([runner, &loop_ended] {
    while (!loop_ended) {
      Sleep(200);
      if (StepRunner::now_ms() - runner->last_turn_ms > 90'000) {
        std::fflush(stdout);
        std::fprintf(stderr, "the main thread ran no step for 90 s (step %zu of %zu waits)\n", runner->next,
                     runner->steps.size());
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    }
  });
  auto outcome = platform::build_and_run(*run.backend, std::move(builder), setup.context);
  loop_ended = true;
  watchdog.join();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(runner->next, runner->steps.size()) << "the shell ended before its steps were done";
}

}  // namespace wendra::test
