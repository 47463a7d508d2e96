// A page's command call arrives as a web message ({id, cmd, args}) from the top document of a
// view (the runtime hands frames' messages to no handler of the view); its answer goes back as a
// web message ({kind: "answer", id, ok, value | error}) to the same document.
//
// The checks use the message's source, the address of the document that sent it, not the view's:
// during a navigation the view already reports the next document while the one leaving still sends.
#include "platform/page/page_calls.hpp"
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

// Posts the answer on the main thread, to the document that called, if it is still there.
void post_answer(ShellState& state, const std::string& label, std::uint64_t document, Json answer) {
  auto send = [&state, label, document, answer = std::move(answer)] {
    PageWindow* page = find_page_window(state, label);
    if (!page || !page->view || page->document != document) return;
    page->view->PostWebMessageAsJson(to_utf16(to_json_text(answer)).c_str());
  };
  if (auto backend = state.backend.lock()) backend->run_on_main_thread(std::move(send));
}

// Answered once: a second answer of the same call is dropped.
Reply make_reply(ShellState& state, const PageWindow& page, const Json& id) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  ShellState* shell = &state;
  std::string label = page.label;
  std::uint64_t document = page.document;
  Reply reply;
  reply.resolve = [shell, label, document, id, answered](const Json& value) {
    if (answered->exchange(true)) return;
    post_answer(*shell, label, document, Json{{"kind", "answer"}, {"id", id}, {"ok", true}, {"value", value}});
  };
  reply.reject = [shell, label, document, id, answered](const std::string& error) {
    if (answered->exchange(true)) return;
    post_answer(*shell, label, document, Json{{"kind", "answer"}, {"id", id}, {"ok", false}, {"error", error}});
  };
  return reply;
}

HRESULT on_message(ShellState& state, const std::string& label, ICoreWebView2WebMessageReceivedEventArgs* args) {
  PageWindow* page = find_page_window(state, label);
  if (!page || !args) return S_OK;
  LPWSTR raw_source = nullptr, raw_json = nullptr;
  if (FAILED(args->get_Source(&raw_source))) raw_source = nullptr;
  std::string source = take_text(raw_source);
  if (FAILED(args->get_WebMessageAsJson(&raw_json))) raw_json = nullptr;
  auto message = parse_json(take_text(raw_json));
  // Without a call id there is nobody to answer.
  if (!message || !message->is_object() || !message->contains("id") || !(*message)["id"].is_number_integer()) {
    return S_OK;
  }
  Reply reply = make_reply(state, *page, (*message)["id"]);
  auto call = read_page_call(*message, label, source);
  if (!call) {
    reply.reject("invalid command call");
    return S_OK;
  }
  ShellState* shell = &state;
  auto run_platform = [shell](const PageCall& checked, const Reply& answer) {
    PageWindow* caller = find_page_window(*shell, checked.window_label);
    if (!caller) return answer.reject("window not found: " + checked.window_label);
    run_platform_command(*shell, *caller, checked.name, checked.args, answer);
  };
  route_page_call(*call, state.app_handle(), state.builder.command_handler, run_platform, reply);
  return S_OK;
}

}  // namespace

void connect_page_calls(ShellState& state, PageWindow& page) {
  ShellState* shell = &state;
  std::string label = page.label;
  handle_event<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
      page.events, page.view, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
      [shell, label](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        return on_message(*shell, label, args);
      });
}

}  // namespace wendra::platform::win32
