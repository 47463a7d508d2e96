// main(): the shell on the main thread with the test page; GoogleTest on a second thread.
// With --child the process is instead a short-lived shell (shell_child.hpp).
#include "tests/gtk/shell_harness.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "app/configuration.hpp"
#include "app/embedded_assets.hpp"
#include "platform/shell.hpp"
#include "tests/gtk/shell_child.hpp"

namespace wendra::shell_test {

namespace {

// Set once in main before the loop starts; shell(), on_main and page_eval reach the shell through
// this pointer.
std::shared_ptr<platform::gtk::GtkBackend> the_shell;
// Guards loads, opened, calls and RecordingShell::lines. The shell's callbacks write them while
// the test thread reads them, so every access below takes this lock.
std::mutex record_mutex;
std::condition_variable record_changed;
// Page loads counted per window label. operator[] creates a zero entry for a label not yet seen,
// so loads_of answers 0 for a window that has not loaded.
std::map<std::string, int> loads;
std::vector<std::string> opened;
std::vector<Json> calls;

// Records print_line so tests can read what the shell wrote.
class RecordingShell : public platform::gtk::GtkBackend {
 public:
  using GtkBackend::GtkBackend;
  std::vector<std::string> lines;

 protected:
  // Appends the line under the lock before the base class prints it, so printed_lines keeps the
  // lines in the order they were printed.
  void print_line_impl(std::string_view line) override {
    {
      std::lock_guard guard(record_mutex);
      lines.emplace_back(line);
    }
    GtkBackend::print_line_impl(line);
  }
};
// The same object as the_shell, kept with its derived type so printed_lines can read its lines.
RecordingShell* recording = nullptr;

// Command handler for the builder. It answers only record_call, storing {name, args, window} and
// resolving the page's call with that same object. For any other command name it returns false
// without touching the call.
bool record_own_call(platform::CommandCall& call) {
  if (call.name != "record_call") return false;
  Json entry{{"name", call.name}, {"args", call.args}, {"window", call.window_label}};
  {
    std::lock_guard guard(record_mutex);
    calls.push_back(entry);
  }
  call.reply.resolve(entry);
  return true;
}

}  // namespace

platform::gtk::GtkBackend& shell() { return *the_shell; }

// The posted lambda captures task and done by reference. This works because the function blocks on
// finished until the task has run.
void on_main(std::function<void()> task) {
  std::promise<void> done;
  auto finished = done.get_future();
  the_shell->post([&] {
    task();
    done.set_value();
  });
  finished.wait();
}

Json page_eval(const std::string& label, const std::string& script, std::chrono::milliseconds limit) {
  // The promise is held in a shared_ptr because the page may answer after wait_for has given up
  // and this frame is gone. The callback then still sets a promise that exists.
  auto result = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto answer = result->get_future();
  // evaluate_in_page is called from inside post, like the tasks of on_main, rather than directly
  // from the test thread.
  the_shell->post([label, script, result] {
    the_shell->evaluate_in_page(label, script, [result](bool ok, const std::string& text) {
      result->set_value({ok, text});
    });
  });
  if (answer.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "script in " << label << " gave no answer in time: " << script;
    return nullptr;
  }
  auto [ok, text] = answer.get();
  if (!ok) {
    ADD_FAILURE() << "script in " << label << " failed: " << text;
    return nullptr;
  }
  // With the third argument false, text that is not JSON does not throw; the caller gets the
  // parser's discarded value instead.
  return Json::parse(text, nullptr, false);
}

Json invoke_from(const std::string& label, const std::string& command, const Json& args) {
  // The try/catch runs inside the page, so a rejected invoke comes back as {ok:false,…} rather
  // than as a script failure. Json(command).dump() quotes the command as a string literal, e.g.
  // plugin:window|title becomes "plugin:window|title".
  return page_eval(label, "try { return {ok: true, value: await window.__WENDRA__.invoke(" + Json(command).dump() +
                              ", " + args.dump() +
                              ")}; } catch (e) { return {ok: false, error: e.message, isError: e instanceof Error}; }");
}

int loads_of(const std::string& label) {
  std::lock_guard guard(record_mutex);
  return loads[label];
}

bool wait_for_load(const std::string& label, int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(record_mutex);
  // The predicate is checked before waiting and after each notify. false means the limit passed
  // with the count still at or below count. Passing an earlier loads_of value waits for the next
  // load: count 1 waits for the second load.
  return record_changed.wait_for(lock, limit, [&] { return loads[label] > count; });
}

std::vector<std::string> opened_urls() {
  std::lock_guard guard(record_mutex);
  return opened;
}

void forget_opened_urls() {
  std::lock_guard guard(record_mutex);
  opened.clear();
}

std::vector<Json> own_calls() {
  std::lock_guard guard(record_mutex);
  return calls;
}

std::vector<std::string> printed_lines() {
  std::lock_guard guard(record_mutex);
  // Returns a copy, so callers can snapshot size() and later read lines[before] as the first line
  // printed after it.
  return recording->lines;
}

}  // namespace wendra::shell_test

int main(int argc, char** argv) {
  using namespace wendra;
  // --child <mode> [value] turns the process into the short-lived shell; value is empty when
  // argv[3] is absent. The check comes before GoogleTest parses the arguments.
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    return shell_test::run_shell_child(argv[2], argc >= 4 ? argv[3] : "");
  }
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no shell.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  platform::gtk::ShellOptions options;
#ifdef SHELL_TEST_SINGLE_INSTANCE
  // Takes the lock and the link of its command line, as the program does.
  options.single_instance = true;
#else
  options.single_instance = false;
#endif
  // Apart from the data directory of the child processes.
  options.data_directory = std::string(g_get_user_data_dir()) + "/shell-tests";
  // Records each address instead of opening it and reports success, so tests can check opened_urls
  // without a browser.
  options.open_url = [](const std::string& url) {
    std::lock_guard guard(shell_test::record_mutex);
    shell_test::opened.push_back(url);
    return true;
  };
  // Counts the load under the lock, then notifies after releasing it so waiting tests re-check
  // their predicate.
  options.on_page_loaded = [](const std::string& label) {
    {
      std::lock_guard guard(shell_test::record_mutex);
      ++shell_test::loads[label];
    }
    shell_test::record_changed.notify_all();
  };
  auto backend = std::make_shared<shell_test::RecordingShell>(options);
  shell_test::recording = backend.get();
  shell_test::the_shell = backend;

  platform::Builder builder = platform::make_builder();
  platform::add_plugin(builder, platform::Plugin{.name = "opener", .link_click_script = true});
  platform::set_command_handler(builder, shell_test::record_own_call);
  // Assigned by the setup hook through the reference capture and joined after build_and_run
  // returns.
  std::thread tests;
  platform::set_setup_hook(builder, [&tests](const platform::AppHandle& app) -> Result<Unit> {
    // The tests run on their own thread so the main loop stays free to serve the pages they drive.
    // A page that does not load in time is only reported; the tests still run, and their result
    // becomes the exit code.
    tests = std::thread([app] {
      for (const char* label : {"main", "status", "preview"}) {
        if (!shell_test::wait_for_load(label, 0)) std::fprintf(stderr, "the %s page did not load\n", label);
      }
      int code = RUN_ALL_TESTS();
      platform::exit_app(app, code);
    });
    return Unit{};
  });
  auto context = std::make_shared<const platform::AppContext>(
      build_app_context(embedded_asset_table(), embedded_script_digests(), {}));
  // Blocks running the shell until exit_app; on success its value is the code given there.
  auto outcome = backend->build_and_run(std::move(builder), context);
  if (tests.joinable()) tests.join();
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().c_str());
    return 1;
  }
  std::fflush(stdout);
  // _Exit ends the process without running static destructors or flushing streams, so stdout is
  // flushed by hand first.
  std::_Exit(outcome.value());
}
