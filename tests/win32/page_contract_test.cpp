// The page contract against the Win32 shell with the fake WebView2 environment: each case of the
// shared table in a process of its own (ctest runs one case a process), started with the table's
// start link on its command line. A page here is what the fake lets a test be: it posts web
// messages as the page's bridge does and reads what the shell posted back.
//
// With --second-start [link] the process is instead another start of the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.hpp"
#include "platform/win32/text_encoding.hpp"
#include "tests/page_contract/contract_cases.hpp"
#include "tests/win32/webview_harness.hpp"

namespace {

using namespace wendra;
using namespace wendra::test;
using page_contract::ContractCase;

// The three windows each case listens on for the barrier event, and the ones settled before an
// "opened" check.
const char* const labels[] = {"main", "status", "preview"};
const char* const barrier_event = "contract-barrier";
// Posted calls come from local_page unless a carried_out step sends them from remote_page.
const char* const local_page = "wendra-app://localhost/index.html";
const char* const remote_page = "https://remote.example/page";

// What one case's steps share.
struct CaseState {
  // Messages before this position belong to earlier activity and are ignored by every lookup
  // below.
  long start = 0;  // the fake's log position when the case began
  // Starts at 1 so that the id 0 in an "until" step can mean that no call has been posted yet.
  long next_id = 1;
  // Raised by each settle so every barrier waits for its own value and not an older one.
  int marker = 0;
  // Handle of a second start still running. The destructor ends that process if the case finishes
  // before it has exited.
  HANDLE second = nullptr;
  ~CaseState() {
    if (second) {
      TerminateProcess(second, 1);
      CloseHandle(second);
    }
  }
};

// Messages the shell posted to `label` since the case began, in arrival order, keeping those of
// one kind.
std::vector<Json> posted(ShellRun& run, CaseState& state, const std::string& label, const std::string& kind) {
  std::vector<Json> found;
  for (const auto& message : run.posted_since(label, state.start)) {
    if (message.value("kind", "") == kind) found.push_back(message);
  }
  return found;
}

std::optional<Json> answer_to(ShellRun& run, CaseState& state, const std::string& label, long id) {
  for (const auto& message : posted(run, state, label, "answer")) {
    // A message without an id reads as -1, which no posted id (1 and up) matches.
    if (message.value("id", -1L) == id) return message;
  }
  return std::nullopt;
}

Json payloads_of(ShellRun& run, CaseState& state, const std::string& label, const std::string& event) {
  Json payloads = Json::array();
  for (const auto& message : posted(run, state, label, "event")) {
    // A payload that is missing reads as JSON null.
    if (message.value("event", "") == event) payloads.push_back(message.value("payload", Json()));
  }
  return payloads;
}

long post_call(ShellRun& run, CaseState& state, const std::string& label, const std::string& command, const Json& args,
               const std::string& source = local_page, bool frame = false) {
  // Ids grow per case, so each answer can be matched to exactly one call.
  long id = state.next_id++;
  run.post(label, {{"id", id}, {"cmd", command}, {"args", args}}, source, frame);
  return id;
}

// A call and its answer, as two steps: the second waits for the answer and hands it to `check`.
void add_call(std::vector<Step>& steps, const std::shared_ptr<CaseState>& state, std::string label, std::string command,
              Json args, std::function<void(const Json&)> check) {
  // The id is shared through a pointer because both lambdas are copies: the first step fills it
  // and the second reads it. The second reports false while no answer with that id has arrived.
  auto id = std::make_shared<long>(0);
  steps.push_back([=](ShellRun& run) { *id = post_call(run, *state, label, command, args); });
  steps.push_back([=](ShellRun& run) -> bool {
    auto answer = answer_to(run, *state, label, *id);
    if (!answer) return false;
    check(*answer);
    return true;
  });
}

// Everything the shell sent the page before now has arrived once a marker event sent now has.
void add_settle(std::vector<Step>& steps, const std::shared_ptr<CaseState>& state, std::string label) {
  // Example: the third settle of a case sets the marker to 3, emits it to all pages, then waits
  // until `label` has received a barrier payload of 3.
  auto marker = std::make_shared<int>(0);
  steps.push_back([=](ShellRun& run) {
    *marker = ++state->marker;
    run.backend->emit_to_all_pages(barrier_event, *marker);
  });
  steps.push_back([=](ShellRun& run) -> bool {
    Json got = payloads_of(run, *state, label, barrier_event);
    return std::find(got.begin(), got.end(), Json(*marker)) != got.end();
  });
}

void add_listen(std::vector<Step>& steps, const std::shared_ptr<CaseState>& state, const std::string& label,
                const std::string& event) {
  // Listens with an Any target, and the answer must report ok.
  add_call(steps, state, label, "plugin:event|listen", {{"event", event}, {"target", {{"kind", "Any"}}}},
           [label, event](const Json& answer) {
             EXPECT_TRUE(answer.value("ok", false)) << label << " could not listen for " << event << ": " << answer;
           });
}

bool was_carried_out(ShellRun& run, const Json& call) {
  Json args = call.value("args", Json::object());
  for (const auto& opened : run.opened) {
    if (args.value("url", "") == opened) return true;
  }
  for (const auto& own : run.own_calls) {
    if (own.args == args) return true;
  }
  return false;
}

void add_invoke(std::vector<Step>& steps, const std::shared_ptr<CaseState>& state, const Json& step) {
  Json call = step.at("invoke");
  std::string label = call.at("window");
  std::string command = call.at("command");
  Json args = call.value("args", Json::object());
  // A carried_out step only asks whether the shell acted. A frame call is posted from the local
  // page marked as a frame, and any other call from the remote page; the settle then ensures the
  // shell has finished before the check.
  if (step.contains("carried_out")) {
    bool expected = step["carried_out"];
    bool frame = call.value("from", "page") == "frame";
    auto id = std::make_shared<long>(0);
    steps.push_back([=](ShellRun& run) {
      *id = post_call(run, *state, label, command, args, frame ? local_page : remote_page, frame);
    });
    // A frame's message reaches nobody, so nothing answers it; a remote page's call is answered.
    if (!frame) steps.push_back([=](ShellRun& run) { return answer_to(run, *state, label, *id).has_value(); });
    add_settle(steps, state, label);
    steps.push_back([=](ShellRun& run) { EXPECT_EQ(was_carried_out(run, call), expected) << call; });
    return;
  }
  // Repeats the call until it answers ok with the wanted value. The first run posts because the id
  // is still 0; later runs read the answer and post again when it failed or differed.
  if (step.contains("until")) {
    Json wanted = step["until"];
    auto id = std::make_shared<long>(0);
    steps.push_back([=](ShellRun& run) -> bool {
      if (*id) {
        auto answer = answer_to(run, *state, label, *id);
        if (!answer) return false;
        if (answer->value("ok", false) && answer->value("value", Json()) == wanted) return true;
      }
      *id = post_call(run, *state, label, command, args);
      return false;
    });
    return;
  }
  add_call(steps, state, label, command, args, [step, call](const Json& answer) {
    if (step.contains("value")) {
      EXPECT_TRUE(answer.value("ok", false)) << call << ": " << answer;
      EXPECT_EQ(answer.value("value", Json()), step["value"]) << call;
    } else {
      // With no "value" the step must name a refusal, and the answer's error text must contain it.
      std::string refusal = step.at("refused");
      EXPECT_FALSE(answer.value("ok", true)) << call << ": " << answer;
      EXPECT_NE(answer.value("error", "").find(refusal), std::string::npos) << call << ": " << answer;
    }
  });
}

std::wstring own_path() {
  // The buffer allows paths longer than MAX_PATH, and the returned length bounds the copy.
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  return std::wstring(path, length);
}

// Another start of the program, as a user's second click or a browser's hand-back starts it.
void add_second_start(std::vector<Step>& steps, const std::shared_ptr<CaseState>& state, const Json& start) {
  steps.push_back([=](ShellRun&) {
    // The path and link are quoted so spaces survive. CreateProcessW needs a writable buffer,
    // hence command.data().
    std::wstring command = L"\"" + own_path() + L"\" --second-start";
    if (start.contains("link")) command += L" \"" + platform::win32::to_utf16(start["link"].get<std::string>()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        << GetLastError();
    // The thread handle is not needed; the process handle is kept so the next step can poll it.
    CloseHandle(started.hThread);
    state->second = started.hProcess;
  });
  steps.push_back([=](ShellRun&) -> bool {
    // A zero timeout only polls, so this step reports false until the process has ended.
    if (WaitForSingleObject(state->second, 0) != WAIT_OBJECT_0) return false;
    // Stays 1 if the exit code cannot be read, which fails the expectation.
    DWORD code = 1;
    GetExitCodeProcess(state->second, &code);
    CloseHandle(state->second);
    state->second = nullptr;
    EXPECT_EQ(code, 0u) << "the second start did not hand over";
    return true;
  });
}

std::vector<Step> steps_of(const ContractCase& contract_case) {
  auto state = std::make_shared<CaseState>();
  std::vector<Step> steps;
  // Records where the log ends now, so only messages from this case are read.
  steps.push_back([state](ShellRun& run) { state->start = run.log_end(); });
  // Every window listens for the barrier before any step of the case, so settles can reach all
  // three.
  for (const char* label : labels) add_listen(steps, state, label, barrier_event);
  for (const auto& step : contract_case.steps) {
    std::string kind = page_contract::step_kind(step);
    if (kind == "listen") {
      add_listen(steps, state, step["listen"].at("window"), step["listen"].at("event"));
    } else if (kind == "emit") {
      Json emit = step["emit"];
      steps.push_back([emit](ShellRun& run) {
        run.backend->emit_to_all_pages(emit.at("event").get<std::string>(), emit.value("payload", Json()));
      });
    } else if (kind == "events") {
      Json events = step["events"];
      add_settle(steps, state, events.at("window"));
      steps.push_back([state, events](ShellRun& run) {
        EXPECT_EQ(payloads_of(run, *state, events.at("window"), events.at("event")), events.at("payloads")) << events;
      });
    } else if (kind == "invoke") {
      add_invoke(steps, state, step);
    } else if (kind == "second_start") {
      add_second_start(steps, state, step["second_start"]);
    } else if (kind == "hide") {
      std::string label = step["hide"].at("window");
      steps.push_back([label](ShellRun& run) { run.backend->hide_window(label); });
    } else if (kind == "opened") {
      // All three windows are settled first, so any opening the shell was still doing has been
      // recorded before the full list is compared.
      for (const char* label : labels) add_settle(steps, state, label);
      std::vector<std::string> want = step["opened"];
      steps.push_back([want](ShellRun& run) { EXPECT_EQ(run.opened, want); });
    } else {
      ADD_FAILURE() << "unknown step " << step;
    }
  }
  return steps;
}

class PageContract : public ::testing::TestWithParam<ContractCase> {};

TEST_P(PageContract, Holds) {
  ShellSetup setup = product_setup();
  // Single instance, so a second start finds this process and hands over to it.
  setup.single_instance = true;
  // Answers only "record_call", echoing its name, args and window label. Returning false for every
  // other name leaves those commands to the shell.
  setup.command_handler = [](platform::CommandCall& call) {
    if (call.name != "record_call") return false;
    call.reply.resolve(Json{{"name", call.name}, {"args", call.args}, {"window", call.window_label}});
    return true;
  };
  run_shell(setup, steps_of(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Win32Shell, PageContract, ::testing::ValuesIn(page_contract::contract_cases()),
                         [](const auto& info) { return page_contract::case_name(info.param); });

// A start that finds the first one hands over and ends with 0; one that finds none ends with 3.
int second_start() {
  platform::win32::ShellOptions options;
  options.web_views = false;
  auto backend = platform::win32::make_win32_backend(options);
  platform::Builder builder = platform::make_builder();
  platform::set_setup_hook(builder, [](const platform::AppHandle& app) -> Result<Unit> {
    platform::exit_app(app, 3);
    return success();
  });
  auto outcome = platform::build_and_run(*backend, std::move(builder), product_setup().context);
  // A run that could not be built ends with 1.
  return outcome ? outcome.value() : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The flag is checked before InitGoogleTest, so gtest never sees it.
  if (argc >= 2 && std::strcmp(argv[1], "--second-start") == 0) return second_start();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
