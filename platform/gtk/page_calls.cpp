// A page's command call: platform commands pass the access check, the program's own commands go
// to its command handler; the answer goes back through the message's reply.
//
// Calls come only from the channel script of the bridge's world in a top frame (the handler
// exists in no other world, and that script in no frame), with the address of the document it
// was injected into. The checks use that address, not the view's: during a navigation the view
// already reports the next document while the one leaving still sends.
#include "platform/gtk/shell_state.hpp"
#include "platform/page/page_calls.hpp"

namespace wendra::platform::gtk {

namespace {

// The reply of one call, answered once, on the main thread whichever thread answers it.
struct PendingReply {
  ShellState* shell = nullptr;
  WebKitScriptMessageReply* reply = nullptr;
  GObjectPtr<JSCContext> js;
  bool answered = false;  // main thread only

  ~PendingReply() {
    if (!answered) webkit_script_message_reply_return_error_message(reply, "the command gave no answer");
    webkit_script_message_reply_unref(reply);
  }
};

void resolve_now(PendingReply& pending, const std::string& json) {
  if (pending.answered) return;
  pending.answered = true;
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(pending.js.get(), json.c_str()));
  webkit_script_message_reply_return_value(pending.reply, value.get());
}

void reject_now(PendingReply& pending, const std::string& error) {
  if (pending.answered) return;
  pending.answered = true;
  webkit_script_message_reply_return_error_message(pending.reply, error.c_str());
}

Reply make_reply(ShellState& state, WebKitScriptMessageReply* reply, JSCContext* js) {
  auto* raw = new PendingReply{&state, webkit_script_message_reply_ref(reply), GObjectPtr<JSCContext>::ref(js)};
  // The last holder may be a worker thread: WebKit objects are freed on the main thread (after
  // the loop has ended, not at all).
  std::shared_ptr<PendingReply> pending(raw, [](PendingReply* p) {
    if (auto backend = p->shell->backend.lock()) backend->run_on_main_thread([p] { delete p; });
  });
  Reply answer;
  answer.resolve = [pending](const Json& value) {
    std::string json = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (auto backend = pending->shell->backend.lock()) {
      backend->run_on_main_thread([pending, json] { resolve_now(*pending, json); });
    }
  };
  answer.reject = [pending](const std::string& error) {
    if (auto backend = pending->shell->backend.lock()) {
      backend->run_on_main_thread([pending, error] { reject_now(*pending, error); });
    }
  };
  return answer;
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* page = static_cast<PageWindow*>(data);
  Reply answer = make_reply(*page->shell, reply, jsc_value_get_context(message));
  gchar* text = jsc_value_to_json(message, 0);
  Json parsed = Json::parse(text ? text : "null", nullptr, false);
  g_free(text);
  std::optional<PageCall> call;
  if (parsed.is_object() && parsed.contains("document") && parsed["document"].is_string()) {
    call = read_page_call(parsed, page->label, parsed["document"].get<std::string>());
  }
  if (!call) {
    answer.reject("invalid command call");
    return TRUE;
  }
  ShellState& state = *page->shell;
  auto run_platform = [&state, page](const PageCall& checked, const Reply& reply) {
    run_platform_command(state, *page, checked.name, checked.args, reply);
  };
  route_page_call(*call, state.app_handle(), state.builder.command_handler, run_platform, answer);
  return TRUE;
}

}  // namespace

void connect_page_calls(ShellState&, PageWindow& page) {
  page.connections.push_back(SignalConnection::connect(page.content.get(), "script-message-with-reply-received::wendra",
                                                       G_CALLBACK(on_page_message), &page));
}

}  // namespace wendra::platform::gtk
