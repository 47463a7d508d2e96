/*
 * Answers the JSON control requests that tests send to the fake WebView2: it reports state kept in
 * the registry (environment options, views, the event log, live object counts) and raises events
 * on a view by building event arguments and invoking the view's registered handlers. run_request
 * dispatches on "op"; state reports need no view, while view operations first pass requested_view,
 * which demands an open view owned by the calling thread. Each answer goes through the Reply
 * callback, and a resource request replies from its tracker's finish callback rather than
 * directly. Errors are objects holding a single "error" text.
 */
#include "control_ops.hpp"

#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>

#include <map>

#include "objects.hpp"
#include "resource_filter.hpp"
#include "text.hpp"

namespace fake_webview2 {
namespace {

using nlohmann::json;

json error(std::string text) { return {{"error", std::move(text)}}; }

// An unset value stays in the reply as JSON null instead of dropping the key.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

std::string base64(const std::string& bytes) {
  if (bytes.empty()) return {};
  DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  DWORD size = 0;
  // The first call only measures, and that size counts a terminating NUL; the second call fills
  // the buffer.
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size)) return {};
  std::string text(size, '\0');
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, text.data(), &size)) return {};
  text.resize(size);
  // Removes that NUL and any line breaks, so "abc" comes out as "YWJj".
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return text;
}

json environment_reply() {
  Registry& state = registry();
  // The environment record is read while the registry lock is held.
  std::lock_guard lock(state.mutex);
  if (!state.environment) return error("no environment was created");
  const EnvironmentRecord& environment = *state.environment;
  json schemes = json::array();
  for (const CustomScheme& scheme : environment.custom_schemes) {
    schemes.push_back({{"scheme", scheme.scheme},
                       {"treat_as_secure", scheme.treat_as_secure},
                       {"has_authority", scheme.has_authority},
                       {"allowed_origins", scheme.allowed_origins}});
  }
  return {{"user_data_folder", optional_text(environment.user_data_folder)},
          {"browser_folder", optional_text(environment.browser_folder)},
          {"additional_arguments", optional_text(environment.additional_arguments)},
          {"language", optional_text(environment.language)},
          {"custom_schemes", schemes}};
}

json view_reply(const ViewRecord& view) {
  json scripts = json::array();
  // Only the second element of each script entry is listed, in the container's order.
  for (const auto& script : view.scripts) scripts.push_back(script.second);
  json filters = json::array();
  for (const ResourceFilter& filter : view.filters) {
    filters.push_back({{"uri", filter.uri}, {"context", context_name(filter.context)}});
  }
  // The colour goes out as [A, R, G, B] and the bounds as [left, top, right, bottom].
  const COREWEBVIEW2_COLOR& color = view.background;
  return {{"view", view.index},
          {"parent", reinterpret_cast<intptr_t>(view.parent)},
          {"uri", view.uri},
          {"bounds", {view.bounds.left, view.bounds.top, view.bounds.right, view.bounds.bottom}},
          {"visible", view.visible},
          {"background", {color.A, color.R, color.G, color.B}},
          {"settings", view.settings},
          {"scripts_on_document_created", scripts},
          {"filters", filters},
          {"closed", view.closed}};
}

json views_reply() {
  std::vector<std::shared_ptr<ViewRecord>> views;
  {
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    // Only the list of shared pointers is copied under the lock; each record is read into JSON
    // after the lock is released.
    views = state.views;
  }
  json reply = json::array();
  for (const auto& view : views) reply.push_back(view_reply(*view));
  return reply;
}

json log_reply(const json& request) {
  int since = request.value("since", 0);
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  json entries = json::array();
  for (const LogEntry& entry : state.log) {
    // Entries whose seq is below "since" (default 0) are skipped.
    if (entry.seq < since) continue;
    entries.push_back({{"seq", entry.seq},
                       {"view", entry.view},
                       {"kind", entry.kind},
                       {"text", entry.text},
                       {"context", entry.context}});
  }
  // "next" is the number of entries in the log, whatever "since" was.
  return {{"next", static_cast<int>(state.log.size())}, {"entries", entries}};
}

json objects_reply() {
  long total = 0;
  json kinds = json::object();
  for (const auto& [kind, count] : live_objects()) {
    // Every kind reported has a nonzero count, and "live" is their sum.
    kinds[kind] = count;
    total += count;
  }
  return {{"live", total}, {"kinds", kinds}};
}

// The view a request names, open and on this thread, or the reason it cannot be used.
std::shared_ptr<ViewRecord> requested_view(const json& request, json& failure) {
  // Checks run in order: no integer view, unknown index, closed or missing web_view, another
  // thread; the first that fails becomes the error.
  if (!request.contains("view") || !request["view"].is_number_integer()) {
    failure = error("the request names no view");
    return nullptr;
  }
  int index = request["view"].get<int>();
  auto view = find_view(index);
  if (!view) {
    failure = error("no view " + std::to_string(index));
  } else if (view->closed || !view->web_view) {
    failure = error("view " + std::to_string(index) + " is closed");
  } else if (view->thread != GetCurrentThreadId()) {
    failure = error("view " + std::to_string(index) + " belongs to another thread");
  } else {
    return view;
  }
  return nullptr;
}

std::string text_field(const json& request, const char* name, std::string fallback = "") {
  auto found = request.find(name);
  // The fallback is also used when the field is present but not a string, so "uri": 5 reads as "".
  return found != request.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// As window.chrome.webview.postMessage from the top document at `source`; an iframe's message
// never reaches the view's handlers.
json post_message(ViewRecord& view, const json& request) {
  // A message from a frame, or with web messages disabled, reports delivered false, not an error.
  if (request.value("frame", false) || !view.settings["IsWebMessageEnabled"]) return {{"delivered", false}};
  std::string text;
  if (request.contains("json") && request["json"].is_string()) {
    // A string is parsed and dumped again with its key order kept, so "{ \"b\":1, \"a\":2 }"
    // becomes {"b":1,"a":2}; a text that does not parse yields a discarded value instead of an
    // exception.
    auto message = nlohmann::ordered_json::parse(request["json"].get<std::string>(), nullptr, false);
    if (message.is_discarded()) return error("the message is no JSON text");
    text = message.dump();
  } else if (request.contains("json")) {
    // A JSON value that is not a string is sent as its own dump.
    text = request["json"].dump();
  } else {
    return error("the request carries no json");
  }
  auto handlers = view.web_message_received.snapshot();
  // The source defaults to the view's current uri.
  auto args = make_web_message_args(text_field(request, "source", view.uri), text);
  // The sender holds a reference of its own while the handlers run.
  auto sender = ComRef<ICoreWebView2>::retain(view.web_view);
  for (const auto& handler : handlers) handler->Invoke(sender.get(), args.get());
  // "delivered" means at least one handler was registered, whatever the handlers did.
  return {{"delivered", !handlers.empty()}};
}

json response_reply(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ICoreWebView2WebResourceResponse* response = nullptr;
  args->get_Response(&response);
  // No response set by any handler means the request counts as unhandled.
  if (!response) return {{"handled", false}};
  // Takes over the reference get_Response handed out, releasing it when the function ends.
  auto owned = ComRef<ICoreWebView2WebResourceResponse>::adopt(response);
  auto content = read_response(owned.get());
  if (!content) return error("the response was not made by this environment's CreateWebResourceResponse");
  std::map<std::string, std::string> headers;
  // Repeated header names are joined with ", ", so values a and b under one name become "a, b".
  for (const auto& [name, value] : content->headers) {
    std::string& joined = headers[name];
    joined = joined.empty() ? value : joined + ", " + value;
  }
  return {{"handled", true},
          {"status", content->status},
          {"reason", content->reason},
          {"headers", headers},
          {"body_base64", base64(content->body)}};
}

void request_resource(ViewRecord& view, const json& request, Reply reply) {
  std::string uri = text_field(request, "uri");
  // The context defaults to "document"; a name that context_from_name does not know is an error.
  auto context = context_from_name(text_field(request, "context", "document"));
  if (!context) return reply(error("unknown resource context " + text_field(request, "context")));
  // Handlers run only when one of the view's filters matches both the uri and the context.
  if (!any_filter_matches(view.filters, uri, *context)) return reply({{"handled", false}});
  Headers headers;
  if (request.contains("headers") && request["headers"].is_object()) {
    for (const auto& [name, value] : request["headers"].items()) {
      // Header values that are not strings are skipped.
      if (value.is_string()) headers.emplace_back(name, value.get<std::string>());
    }
  }
  auto tracker = std::make_shared<DeferralTracker>();
  tracker->window = view.window;
  auto args = make_resource_requested_args(make_resource_request(uri, text_field(request, "method", "GET"), headers),
                                           *context, tracker);
  // finish captures the arguments and the reply, so the response is read whenever the tracker
  // decides the request is complete.
  tracker->finish = [args, reply] { reply(response_reply(args.get())); };
  auto sender = ComRef<ICoreWebView2>::retain(view.web_view);
  for (const auto& handler : view.web_resource_requested.snapshot()) handler->Invoke(sender.get(), args.get());
  // This is set only after every handler has returned, and check then decides whether finish runs
  // now.
  tracker->handlers_returned = true;
  tracker->check();
}

json start_navigation(ViewRecord& view, const json& request) {
  std::string uri = text_field(request, "uri");
  // "user" defaults to true.
  auto args = make_navigation_starting_args(uri, request.value("user", true));
  auto sender = ComRef<ICoreWebView2>::retain(view.web_view);
  for (const auto& handler : view.navigation_starting.snapshot()) handler->Invoke(sender.get(), args.get());
  BOOL cancelled = FALSE;
  args->get_Cancel(&cancelled);
  // A handler that sets Cancel keeps the old uri; otherwise the view takes the new one, which
  // later messages use as their default source.
  if (!cancelled) view.uri = uri;
  return {{"cancelled", cancelled != FALSE}};
}

json request_new_window(ViewRecord& view, const json& request) {
  auto args = make_new_window_args(text_field(request, "uri"), request.value("user", true));
  auto sender = ComRef<ICoreWebView2>::retain(view.web_view);
  for (const auto& handler : view.new_window_requested.snapshot()) handler->Invoke(sender.get(), args.get());
  BOOL handled = FALSE;
  args->get_Handled(&handled);
  // "handled" reflects whether any handler set Handled on the arguments.
  return {{"handled", handled != FALSE}};
}

json fail_process(ViewRecord& view, const json& request) {
  static const std::map<std::string, COREWEBVIEW2_PROCESS_FAILED_KIND> kinds = {
      {"browser_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
      {"render_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
      {"render_process_unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
      {"frame_render_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
      {"utility_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED},
      {"sandbox_helper_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED},
      {"gpu_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED},
      {"ppapi_plugin_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED},
      {"ppapi_broker_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED},
      {"unknown_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED},
  };
  std::string name = text_field(request, "kind", "render_process_exited");
  auto kind = kinds.find(name);
  // The kind defaults to render_process_exited; a name not in the table is an error.
  if (kind == kinds.end()) return error("unknown process failure " + name);
  auto args = make_process_failed_args(kind->second);
  auto sender = ComRef<ICoreWebView2>::retain(view.web_view);
  for (const auto& handler : view.process_failed.snapshot()) handler->Invoke(sender.get(), args.get());
  // "raised" is true even when no handler is registered.
  return {{"raised", true}};
}

}  // namespace

void run_request(const json& request, Reply reply) {
  // A request that is not an object yields an empty op and so an unknown op error.
  std::string op = request.is_object() ? text_field(request, "op") : "";
  // State reports need no view and reply at once.
  if (op == "environment") return reply(environment_reply());
  if (op == "views") return reply(views_reply());
  if (op == "log") return reply(log_reply(request));
  if (op == "objects") return reply(objects_reply());
  // Each view operation receives the Reply; all but "request" wrap a function that answers before
  // returning.
  static const std::map<std::string, std::function<void(ViewRecord&, const json&, Reply)>> view_ops = {
      {"post", [](ViewRecord& view, const json& request, Reply reply) { reply(post_message(view, request)); }},
      {"request", request_resource},
      {"navigation", [](ViewRecord& view, const json& request, Reply reply) { reply(start_navigation(view, request)); }},
      {"new_window",
       [](ViewRecord& view, const json& request, Reply reply) { reply(request_new_window(view, request)); }},
      {"fail", [](ViewRecord& view, const json& request, Reply reply) { reply(fail_process(view, request)); }},
  };
  auto found = view_ops.find(op);
  // An unknown op is reported before any view lookup, even when the request names no view.
  if (found == view_ops.end()) return reply(error("unknown op \"" + op + "\""));
  json failure;
  auto view = requested_view(request, failure);
  if (!view) return reply(failure);
  // The reply is moved into the operation, which may keep it beyond this call.
  found->second(*view, request, std::move(reply));
}

}  // namespace fake_webview2
