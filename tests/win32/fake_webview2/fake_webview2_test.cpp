// The fake WebView2 environment, driven through the SDK's interfaces as the shell drives the real
// one: asynchronous creation on the caller's message loop, what it records and logs, the events its
// control raises, reference counts, the absent runtime, and the pipe from another process.
#include <gtest/gtest.h>

#include "webview2_client.hpp"
// after windows.h, which it needs
#include <shlwapi.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace fake_webview2_client;
using nlohmann::json;

// Each test gets a single-threaded apartment, the fake loader with its three exports checked, and
// a parent window that create_controller makes on first use and TearDown destroys.
class FakeWebView2 : public ::testing::Test {
 protected:
  // The apartment is joined first because creation is refused outside a single-threaded apartment;
  // a failed ASSERT here stops the test body from running.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    loader_ = load_loader();
    ASSERT_NE(loader_.module, nullptr);
    ASSERT_NE(loader_.create_environment, nullptr);
    ASSERT_NE(loader_.control, nullptr);
  }
  // The parent window exists only if a controller was made; CoUninitialize balances the
  // CoInitializeEx in SetUp.
  void TearDown() override {
    if (parent_) DestroyWindow(parent_);
    CoUninitialize();
  }

  // An environment, checking that its handler ran from the message loop, not inside the call.
  ComRef<ICoreWebView2Environment> create_environment(ICoreWebView2EnvironmentOptions* options = nullptr,
                                                      const wchar_t* user_data = L"C:\\users\\test\\WebView2") {
    // This stays empty if the handler never runs, so callers check it with ASSERT_TRUE before use.
    ComRef<ICoreWebView2Environment> environment;
    bool called = false;
    HRESULT result = E_FAIL;
    // The final Release must return 0, so after completion the only reference left may be the
    // test's own.
    auto* handler = make_handler<EnvironmentCompleted, HRESULT, ICoreWebView2Environment*>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [&](HRESULT code, ICoreWebView2Environment* created) {
          called = true;
          result = code;
          environment = ComRef<ICoreWebView2Environment>::retain(created);
          return S_OK;
        });
    // The browser folder is passed as null, which the environment op later reports as a null
    // browser_folder.
    EXPECT_EQ(loader_.create_environment(nullptr, user_data, options, handler), S_OK);
    // Completion is posted rather than run inside the call, so called is still false here;
    // pump_until then runs messages until the lambda sets it.
    EXPECT_FALSE(called) << "the handler ran inside the call";
    EXPECT_TRUE(pump_until([&] { return called; }));
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(handler->Release(), 0u) << "the loader kept the completed handler";
    return environment;
  }

  // parent_ is made once, so several controllers in one test, as in the filter loop, share one
  // parent window.
  ComRef<ICoreWebView2Controller> create_controller(ICoreWebView2Environment* environment) {
    if (!parent_) parent_ = make_parent_window();
    ComRef<ICoreWebView2Controller> controller;
    bool called = false;
    auto* handler = make_handler<ControllerCompleted, HRESULT, ICoreWebView2Controller*>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [&](HRESULT code, ICoreWebView2Controller* created) {
          called = true;
          EXPECT_EQ(code, S_OK);
          // retain adds a reference so the controller outlives the handler's borrowed argument.
          controller = ComRef<ICoreWebView2Controller>::retain(created);
          return S_OK;
        });
    EXPECT_EQ(environment->CreateCoreWebView2Controller(parent_, handler), S_OK);
    EXPECT_FALSE(called) << "the handler ran inside the call";
    EXPECT_TRUE(pump_until([&] { return called; }));
    EXPECT_EQ(handler->Release(), 0u);
    return controller;
  }

  // get_CoreWebView2 returns an added reference, so adopt takes ownership without another AddRef.
  static ComRef<ICoreWebView2> web_view_of(ICoreWebView2Controller* controller) {
    ICoreWebView2* web_view = nullptr;
    EXPECT_EQ(controller->get_CoreWebView2(&web_view), S_OK);
    return ComRef<ICoreWebView2>::adopt(web_view);
  }

  // Goes through the in-process control export of the loaded module and returns the parsed reply.
  json control(const json& request) { return fake_webview2_client::control(loader_, request); }

  Loader loader_;
  HWND parent_ = nullptr;
};

// The SDK getters return CoTaskMemAlloc'd text; this copies it to UTF-8 and frees the original, so
// no caller leaks the out-parameter.
std::string take_string(LPWSTR text) {
  std::string copy = to_utf8(text);
  CoTaskMemFree(text);
  return copy;
}

TEST_F(FakeWebView2, EnvironmentRecordsFoldersArgumentsAndCustomSchemes) {
  // Before any creation the environment op replies with an error object, not an empty record.
  EXPECT_EQ(control({{"op", "environment"}}).value("error", ""), "no environment was created");
  // Each scheme is given as a name, the treat_as_secure and has_authority flags, and its allowed
  // origins, matching the expected JSON below.
  auto options = make_options("--disable-features=msSmartScreenProtection",
                              {{"wendra-app", true, true, {"wendra-app://localhost", "http://localhost:3000"}}});
  auto environment = create_environment(options.get(), L"C:\\users\\test\\Wendra\\WebView2");
  ASSERT_TRUE(environment);
  json reply = control({{"op", "environment"}});
  EXPECT_EQ(reply["user_data_folder"], "C:\\users\\test\\Wendra\\WebView2");
  EXPECT_TRUE(reply["browser_folder"].is_null());
  EXPECT_EQ(reply["additional_arguments"], "--disable-features=msSmartScreenProtection");
  json expected_schemes = json::array({{{"scheme", "wendra-app"},
                                        {"treat_as_secure", true},
                                        {"has_authority", true},
                                        {"allowed_origins", {"wendra-app://localhost", "http://localhost:3000"}}}});
  EXPECT_EQ(reply["custom_schemes"], expected_schemes);

  // A null browser folder still yields a non-empty version string, which take_string frees.
  LPWSTR version = nullptr;
  ASSERT_EQ(loader_.browser_version(nullptr, &version), S_OK);
  EXPECT_FALSE(take_string(version).empty());
}

TEST_F(FakeWebView2, ControllerOnParentWindowReportsWhatTheShellSet) {
  auto environment = create_environment();
  auto controller = create_controller(environment.get());
  ASSERT_TRUE(controller);
  ICoreWebView2Controller2* controller2 = nullptr;
  ASSERT_EQ(controller->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(&controller2)), S_OK);
  auto owned_controller2 = ComRef<ICoreWebView2Controller2>::adopt(controller2);

  // Values set here are read back through the views op; bounds come back as left, top, right,
  // bottom.
  EXPECT_EQ(controller->put_Bounds(RECT{0, 0, 250, 80}), S_OK);
  EXPECT_EQ(controller->put_IsVisible(FALSE), S_OK);
  // Alpha is the first field: alpha 0 is accepted, alpha 128 is refused and leaves the recorded
  // background at the first color.
  EXPECT_EQ(controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 255, 255, 255}), S_OK);
  EXPECT_EQ(controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{128, 1, 2, 3}), E_INVALIDARG);
  auto web_view = web_view_of(controller.get());
  EXPECT_EQ(web_view_of(controller.get()).get(), web_view.get()) << "one web view per controller";
  ICoreWebView2Settings* settings = nullptr;
  ASSERT_EQ(web_view->get_Settings(&settings), S_OK);
  auto owned_settings = ComRef<ICoreWebView2Settings>::adopt(settings);
  // Settings write through to the view record; IsWebMessageEnabled, never set, still reads true.
  EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), S_OK);
  EXPECT_EQ(settings->put_AreDefaultContextMenusEnabled(FALSE), S_OK);
  BOOL value = TRUE;
  EXPECT_EQ(settings->get_AreDevToolsEnabled(&value), S_OK);
  EXPECT_FALSE(value);

  // The views array is in creation order, so the only view is number 0 and its parent is the HWND
  // as an integer.
  json views = control({{"op", "views"}});
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0]["view"], 0);
  EXPECT_EQ(views[0]["parent"], reinterpret_cast<intptr_t>(parent_));
  EXPECT_EQ(views[0]["bounds"], json({0, 0, 250, 80}));
  EXPECT_EQ(views[0]["visible"], false);
  EXPECT_EQ(views[0]["background"], json({0, 255, 255, 255}));
  EXPECT_EQ(views[0]["settings"]["AreDevToolsEnabled"], false);
  EXPECT_EQ(views[0]["settings"]["AreDefaultContextMenusEnabled"], false);
  EXPECT_EQ(views[0]["settings"]["IsWebMessageEnabled"], true);
  EXPECT_EQ(views[0]["closed"], false);

  // Like the runtime, a view answers on its own thread only.
  HRESULT elsewhere = S_OK;
  // join waits for the thread, so elsewhere is read only after the call has returned.
  std::thread([&] { elsewhere = web_view->Navigate(L"wendra-app://localhost/index.html"); }).join();
  EXPECT_EQ(elsewhere, RPC_E_WRONG_THREAD);

  // After Close the record stays with closed true, and later calls fail with ERROR_INVALID_STATE
  // even on the right thread.
  EXPECT_EQ(controller->Close(), S_OK);
  EXPECT_EQ(control({{"op", "views"}})[0]["closed"], true);
  EXPECT_EQ(web_view->Navigate(L"wendra-app://localhost/index.html"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
}

TEST_F(FakeWebView2, ScriptsNavigationAndMessagesAreLoggedInOrder) {
  auto environment = create_environment();
  auto controller = create_controller(environment.get());
  auto web_view = web_view_of(controller.get());
  // Handlers append in the order they run, so the added script's completion must come before the
  // executed one.
  std::vector<std::string> completions;
  auto* added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [&](HRESULT code, LPCWSTR id) {
        EXPECT_EQ(code, S_OK);
        completions.push_back("added " + to_utf8(id));
        return S_OK;
      });
  auto* executed = make_handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler, [&](HRESULT code, LPCWSTR result) {
        EXPECT_EQ(code, S_OK);
        completions.push_back("executed " + to_utf8(result));
        return S_OK;
      });

  // Every call returns before any completion handler runs, while the log keeps the calls in order.
  ASSERT_EQ(web_view->AddScriptToExecuteOnDocumentCreated(L"window.__bridge = 1;", added), S_OK);
  ASSERT_EQ(web_view->Navigate(L"wendra-app://localhost/index.html"), S_OK);
  ASSERT_EQ(web_view->ExecuteScript(L"window.__dispatch('tick', {\"n\":1})", executed), S_OK);
  ASSERT_EQ(web_view->PostWebMessageAsJson(L"{\"a\":[1,2]}"), S_OK);
  // Malformed JSON is refused with E_INVALIDARG and leaves no log entry, as the expected list
  // shows.
  EXPECT_EQ(web_view->PostWebMessageAsJson(L"{not json"), E_INVALIDARG);
  // Non-ASCII text checks that the UTF-16 argument reaches the log as UTF-8 unchanged.
  ASSERT_EQ(web_view->PostWebMessageAsString(L"olá"), S_OK);
  // Reload is logged with the current URI, the one set by Navigate.
  ASSERT_EQ(web_view->Reload(), S_OK);
  EXPECT_TRUE(completions.empty()) << "completion handlers ran inside the calls";
  // Only AddScript and ExecuteScript have completion handlers, so exactly two arrive;
  // ExecuteScript's result is the text null.
  ASSERT_TRUE(pump_until([&] { return completions.size() == 2; }));
  ASSERT_EQ(completions[1], "executed null");
  // rfind at position 0 is a starts-with test; the script id is generated and checked only to be
  // non-empty.
  EXPECT_EQ(completions[0].rfind("added ", 0), 0u);
  EXPECT_GT(completions[0].size(), std::string("added ").size()) << "the script got no id";
  EXPECT_EQ(added->Release(), 0u);
  EXPECT_EQ(executed->Release(), 0u);

  LPWSTR source = nullptr;
  ASSERT_EQ(web_view->get_Source(&source), S_OK);
  EXPECT_EQ(take_string(source), "wendra-app://localhost/index.html");

  ASSERT_EQ(controller->Close(), S_OK);
  // since 0 asks for the whole log.
  json log = control({{"op", "log"}, {"since", 0}});
  std::vector<std::pair<std::string, std::string>> seen;
  for (const json& entry : log["entries"]) {
    EXPECT_EQ(entry["view"], 0);
    seen.emplace_back(entry["kind"], entry["text"]);
  }
  std::vector<std::pair<std::string, std::string>> expected = {
      {"add_script", "window.__bridge = 1;"},
      {"navigate", "wendra-app://localhost/index.html"},
      {"execute_script", "window.__dispatch('tick', {\"n\":1})"},
      {"post_json", "{\"a\":[1,2]}"},
      {"post_string", "olá"},
      {"reload", "wendra-app://localhost/index.html"},
      {"close", ""},
  };
  EXPECT_EQ(seen, expected);
  // next is one past the last seq: seven entries numbered 0 to 6, so since 5 returns entries 5 and
  // 6.
  EXPECT_EQ(log["next"], 7);
  EXPECT_EQ(control({{"op", "log"}, {"since", 5}})["entries"].size(), 2u);
  // The view lists the script texts only, without their ids.
  EXPECT_EQ(control({{"op", "views"}})[0]["scripts_on_document_created"], json({"window.__bridge = 1;"}));
}

TEST_F(FakeWebView2, PostedMessageReachesTheHandlerAndAFrameMessageDoesNot) {
  auto environment = create_environment();
  auto controller = create_controller(environment.get());
  auto web_view = web_view_of(controller.get());
  // Everything the handler reads is copied here, so the checks can run after it has returned.
  struct Received {
    ICoreWebView2* sender;
    std::string source, json, as_string;
    HRESULT string_result;
    DWORD thread;
  };
  std::vector<Received> received;
  auto* handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        Received message{sender, {}, {}, {}, S_OK, GetCurrentThreadId()};
        LPWSTR text = nullptr;
        args->get_Source(&text);
        message.source = take_string(text);
        args->get_WebMessageAsJson(&text);
        message.json = take_string(text);
        // Reset to null first, so if TryGetWebMessageAsString writes nothing, take_string gets
        // null rather than the pointer just freed.
        text = nullptr;
        message.string_result = args->TryGetWebMessageAsString(&text);
        message.as_string = take_string(text);
        received.push_back(message);
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(web_view->add_WebMessageReceived(handler, &token), S_OK);

  const std::string source = "wendra-app://localhost/index.html";
  // A post without a frame key reaches the handler and the reply says delivered.
  EXPECT_EQ(control({{"op", "post"}, {"view", 0}, {"source", source}, {"json", R"({"cmd":"ping","id":7})"}}),
            json({{"delivered", true}}));
  EXPECT_EQ(control({{"op", "post"}, {"view", 0}, {"source", source}, {"json", R"("just text")"}}),
            json({{"delivered", true}}));
  // A message marked as from a frame is not raised to WebMessageReceived and reports delivered
  // false.
  EXPECT_EQ(control({{"op", "post"}, {"view", 0}, {"source", source}, {"json", "{}"}, {"frame", true}}),
            json({{"delivered", false}}));
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].sender, web_view.get());
  EXPECT_EQ(received[0].source, source);
  EXPECT_EQ(received[0].json, R"({"cmd":"ping","id":7})");
  // An object message has no string form, so TryGetWebMessageAsString fails with E_INVALIDARG; a
  // JSON string literal yields its unquoted text.
  EXPECT_EQ(received[0].string_result, E_INVALIDARG);
  // The control request raised the event on this, the UI, thread.
  EXPECT_EQ(received[0].thread, GetCurrentThreadId());
  EXPECT_EQ(received[1].json, R"("just text")");
  EXPECT_EQ(received[1].string_result, S_OK);
  EXPECT_EQ(received[1].as_string, "just text");

  // Removing drops the list's reference, so the test's Release brings the count to 0.
  ASSERT_EQ(web_view->remove_WebMessageReceived(token), S_OK);
  EXPECT_EQ(handler->Release(), 0u) << "removing the handler did not let it go";
  // With no handler nothing is delivered; an unknown view index and an unknown op return an error
  // object instead.
  EXPECT_EQ(control({{"op", "post"}, {"view", 0}, {"json", "1"}}), json({{"delivered", false}}));
  EXPECT_TRUE(control({{"op", "post"}, {"view", 3}, {"json", "1"}}).contains("error"));
  EXPECT_TRUE(control({{"op", "no such op"}}).contains("error"));
}

// A deferred answer: the handler keeps the arguments and answers from a later message.
struct DeferredAnswer {
  // Raw pointer: the test's ComRef keeps the environment alive until the timer has fired.
  ICoreWebView2Environment* environment = nullptr;
  ComRef<ICoreWebView2WebResourceRequestedEventArgs> args;
  ComRef<ICoreWebView2Deferral> deferral;
  std::string uri;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context{};
  bool answered = false;
};
// A timer callback takes no context, so the answer is reached through this global, set before the
// request and cleared after.
DeferredAnswer* deferred_answer = nullptr;

// KillTimer first makes the timer fire once; it runs from the messages the control request pumps,
// so the deferral completes before the request returns.
void CALLBACK answer_later(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  static const char body[] = "<!doctype html><p>olá</p>";
  // sizeof body - 1 leaves out the terminating null.
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body), sizeof body - 1);
  ICoreWebView2WebResourceResponse* response = nullptr;
  deferred_answer->environment->CreateWebResourceResponse(
      stream, 200, L"OK", L"Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store", &response);
  stream->Release();
  ICoreWebView2HttpResponseHeaders* headers = nullptr;
  response->get_Headers(&headers);
  headers->AppendHeader(L"X-Frame-Options", L"DENY");
  LPWSTR read_back = nullptr;
  // The lowercase lookup finds Content-Type, so header names match without regard to case.
  EXPECT_EQ(headers->GetHeader(L"content-type", &read_back), S_OK);
  EXPECT_EQ(take_string(read_back), "text/html; charset=utf-8");
  headers->Release();
  // The response is set before Complete, since completing the deferral is what lets the control
  // read it.
  deferred_answer->args->put_Response(response);
  response->Release();
  // Set before Complete, so the check after the request proves the reply waited for the deferral.
  deferred_answer->answered = true;
  deferred_answer->deferral->Complete();
}

TEST_F(FakeWebView2, ResourceRequestAnsweredAfterADeferral) {
  auto environment = create_environment();
  auto controller = create_controller(environment.get());
  auto web_view = web_view_of(controller.get());
  DeferredAnswer answer;
  answer.environment = environment.get();
  deferred_answer = &answer;
  auto* handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebResourceRequestedEventArgs*>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        // The arguments and the deferral are kept past the handler's return, so the request stays
        // open until the timer completes it.
        answer.args = ComRef<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
        ICoreWebView2WebResourceRequest* request = nullptr;
        args->get_Request(&request);
        LPWSTR uri = nullptr;
        request->get_Uri(&uri);
        answer.uri = take_string(uri);
        request->Release();
        args->get_ResourceContext(&answer.context);
        ICoreWebView2Deferral* deferral = nullptr;
        EXPECT_EQ(args->GetDeferral(&deferral), S_OK);
        answer.deferral = ComRef<ICoreWebView2Deferral>::adopt(deferral);
        // A null window with id 0 makes a thread timer firing after 10 ms.
        SetTimer(nullptr, 0, 10, answer_later);
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(web_view->add_WebResourceRequested(handler, &token), S_OK);
  ASSERT_EQ(web_view->AddWebResourceRequestedFilter(L"wendra-app://localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
            S_OK);

  // This call runs this thread's messages until the deferral completes, so the timer fires inside
  // it.
  json reply = control({{"op", "request"},
                        {"view", 0},
                        {"uri", "wendra-app://localhost/index.html"},
                        {"method", "GET"},
                        {"context", "document"}});
  EXPECT_TRUE(answer.answered) << "the reply came before the deferral completed";
  EXPECT_EQ(answer.uri, "wendra-app://localhost/index.html");
  EXPECT_EQ(answer.context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
  EXPECT_EQ(reply["handled"], true);
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["reason"], "OK");
  // The reply holds both headers given to CreateWebResourceResponse and the appended one.
  EXPECT_EQ(
      reply["headers"],
      json({{"Cache-Control", "no-store"}, {"Content-Type", "text/html; charset=utf-8"}, {"X-Frame-Options", "DENY"}}));
  EXPECT_EQ(reply["body_base64"], "PCFkb2N0eXBlIGh0bWw+PHA+b2zDoTwvcD4=");
  // The filter call is the first log entry, seq 0, with its context spelled all.
  EXPECT_EQ(
      control({{"op", "log"}})["entries"][0],
      json({{"seq", 0}, {"view", 0}, {"kind", "filter"}, {"text", "wendra-app://localhost/*"}, {"context", "all"}}));
  // References are dropped and the global cleared before the handler is removed, so nothing
  // outlives the stack object answer.
  answer.args.reset();
  answer.deferral.reset();
  deferred_answer = nullptr;
  web_view->remove_WebResourceRequested(token);
  EXPECT_EQ(handler->Release(), 0u);
}

TEST_F(FakeWebView2, FiltersMatchWithWildcardsAndContexts) {
  struct Case {
    const wchar_t* filter;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT filter_context;
    const char* uri;
    const char* context;
    bool reaches_handler;
  };
  // The cases show a star spans slashes (commands/7 before /use), a question mark matches one
  // character, a query string defeats an exact filter, and the filter's context must cover the
  // request's.
  const std::vector<Case> cases = {
      {L"wendra-app://localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, "wendra-app://localhost/assets/a.js",
       "script", true},
      {L"wendra-app://localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, "https://example.test/a.js", "script",
       false},
      {L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, "https://example.test/", "document", true},
      {L"*.js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, "wendra-app://localhost/assets/index-1a2b.js", "script",
       true},
      {L"*.js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, "wendra-app://localhost/assets/index-1a2b.js", "fetch",
       false},
      {L"*.js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, "wendra-app://localhost/assets/index.css", "script", false},
      {L"wendra-app://localhost/?.html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, "wendra-app://localhost/a.html",
       "document", true},
      {L"wendra-app://localhost/?.html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, "wendra-app://localhost/ab.html",
       "document", false},
      {L"http://localhost:3000/*/use", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, "http://localhost:3000/commands/7/use",
       "fetch", true},
      {L"wendra-app://localhost/index.html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
       "wendra-app://localhost/index.html?x=1", "document", false},
  };
  auto environment = create_environment();
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.uri) + " " + test.context + " against " + to_utf8(test.filter));
    // A fresh view per case keeps earlier filters from matching.
    auto controller = create_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    int calls = 0;
    auto* handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebResourceRequestedEventArgs*>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*) {
          ++calls;
          return S_OK;
        });
    EventRegistrationToken token{};
    ASSERT_EQ(web_view->add_WebResourceRequested(handler, &token), S_OK);
    // Released at once: the view's list holds the only reference, and Close lets it go.
    handler->Release();
    ASSERT_EQ(web_view->AddWebResourceRequestedFilter(test.filter, test.filter_context), S_OK);
    // Records are kept after close and numbered in creation order, so the newest view is the last
    // element.
    int view = control({{"op", "views"}}).size() - 1;
    json reply = control({{"op", "request"}, {"view", view}, {"uri", test.uri}, {"context", test.context}});
    EXPECT_EQ(calls, test.reaches_handler ? 1 : 0);
    // The handler sets no response, so every case replies handled false whether it ran or not.
    EXPECT_EQ(reply, json({{"handled", false}}));
    controller->Close();
  }
}

TEST_F(FakeWebView2, ControlRaisesProcessFailedNavigationAndNewWindow) {
  auto environment = create_environment();
  auto controller = create_controller(environment.get());
  auto web_view = web_view_of(controller.get());
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failures;
  auto* failed =
      make_handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
          IID_ICoreWebView2ProcessFailedEventHandler, [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            failures.push_back(kind);
            return S_OK;
          });
  auto* starting = make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                ICoreWebView2NavigationStartingEventArgs*>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        BOOL user = FALSE;
        args->get_IsUserInitiated(&user);
        bool app_page = take_string(uri).rfind("wendra-app://", 0) == 0;
        // Only user-initiated navigation away from the app scheme is cancelled.
        if (!app_page && user) args->put_Cancel(TRUE);
        return S_OK;
      });
  auto* new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        return S_OK;
      });
  EventRegistrationToken tokens[3]{};
  ASSERT_EQ(web_view->add_ProcessFailed(failed, &tokens[0]), S_OK);
  ASSERT_EQ(web_view->add_NavigationStarting(starting, &tokens[1]), S_OK);
  ASSERT_EQ(web_view->add_NewWindowRequested(new_window, &tokens[2]), S_OK);

  // An unknown kind name is an error and raises nothing, so exactly two failures are recorded.
  EXPECT_EQ(control({{"op", "fail"}, {"view", 0}, {"kind", "render_process_exited"}}), json({{"raised", true}}));
  EXPECT_EQ(control({{"op", "fail"}, {"view", 0}, {"kind", "browser_process_exited"}}), json({{"raised", true}}));
  EXPECT_TRUE(control({{"op", "fail"}, {"view", 0}, {"kind", "no_such_failure"}}).contains("error"));
  EXPECT_EQ(failures,
            (std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND>{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                                                           COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED}));

  // The cancelled navigation leaves the view on about:blank; without user the flag is false, so
  // the app URI goes through and becomes the view's uri.
  EXPECT_EQ(control({{"op", "navigation"}, {"view", 0}, {"uri", "https://example.test/"}, {"user", true}}),
            json({{"cancelled", true}}));
  EXPECT_EQ(control({{"op", "views"}})[0]["uri"], "about:blank");
  EXPECT_EQ(control({{"op", "navigation"}, {"view", 0}, {"uri", "wendra-app://localhost/index.html"}}),
            json({{"cancelled", false}}));
  EXPECT_EQ(control({{"op", "views"}})[0]["uri"], "wendra-app://localhost/index.html");
  EXPECT_EQ(control({{"op", "new_window"}, {"view", 0}, {"uri", "https://example.test/help"}}),
            json({{"handled", true}}));

  // Closing the view lets its handlers go, as the runtime does.
  ASSERT_EQ(controller->Close(), S_OK);
  // Each Release reaching 0 shows Close cleared every handler list.
  EXPECT_EQ(failed->Release(), 0u);
  EXPECT_EQ(starting->Release(), 0u);
  EXPECT_EQ(new_window->Release(), 0u);
  // Raising a failure on a closed view is an error.
  EXPECT_TRUE(control({{"op", "fail"}, {"view", 0}}).contains("error"));
}

TEST_F(FakeWebView2, ReferenceCountsReturnToZeroAfterRelease) {
  auto environment = create_environment();
  auto controller = create_controller(environment.get());
  auto web_view = web_view_of(controller.get());
  ICoreWebView2Settings* settings = nullptr;
  ASSERT_EQ(web_view->get_Settings(&settings), S_OK);
  auto* handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) { return S_OK; });
  EventRegistrationToken token{};
  ASSERT_EQ(web_view->add_WebMessageReceived(handler, &token), S_OK);
  // The count is 3: the test's reference, the view's, and this AddRef.
  EXPECT_EQ(handler->AddRef(), 3u) << "the view holds one reference of the handler";
  handler->Release();
  json live = control({{"op", "objects"}});
  // Only objects still referenced are counted; settings appears because the test still holds it.
  EXPECT_EQ(live["kinds"], json({{"controller", 1}, {"environment", 1}, {"settings", 1}, {"web_view", 1}}));

  // Released without Close: the last reference closes the view and lets everything go.
  settings->Release();
  web_view.reset();
  controller.reset();
  environment.reset();
  // Once the last reference of each is gone no fake object remains, and the view's close has
  // already released its handler reference.
  EXPECT_EQ(control({{"op", "objects"}}), json({{"live", 0}, {"kinds", json::object()}}));
  EXPECT_EQ(handler->Release(), 0u);
  json views = control({{"op", "views"}});
  // The record survives its view, now closed.
  EXPECT_EQ(views[0]["closed"], true);
}

// Creation is refused on a thread outside a single-threaded apartment, as the runtime refuses it.
TEST_F(FakeWebView2, CreationNeedsASingleThreadedApartment) {
  // Apartment 0 means the thread never calls CoInitializeEx; both cases are refused with
  // CO_E_NOTINITIALIZED and the handler is neither run nor kept.
  for (DWORD apartment : {DWORD(0), DWORD(COINIT_MULTITHREADED)}) {
    HRESULT created = E_FAIL;
    bool called = false;
    auto* handler = make_handler<EnvironmentCompleted, HRESULT, ICoreWebView2Environment*>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, [&](HRESULT, ICoreWebView2Environment*) {
          called = true;
          return S_OK;
        });
    std::thread([&] {
      HRESULT joined = apartment ? CoInitializeEx(nullptr, apartment) : S_FALSE;
      created = loader_.create_environment(nullptr, nullptr, nullptr, handler);
      // Uninitialized only when the join succeeded, to balance it.
      if (apartment && SUCCEEDED(joined)) CoUninitialize();
    }).join();
    EXPECT_EQ(created, CO_E_NOTINITIALIZED) << "apartment " << apartment;
    EXPECT_FALSE(called);
    EXPECT_EQ(handler->Release(), 0u);
  }
}

TEST_F(FakeWebView2, AbsentRuntimeFailsBothExports) {
  // The loader is already loaded, so the fake reads this variable per call; it is cleared at the
  // end so later tests see a runtime.
  SetEnvironmentVariableW(L"WENDRA_FAKE_WEBVIEW2_ABSENT", L"1");
  bool called = false;
  auto* handler = make_handler<EnvironmentCompleted, HRESULT, ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, [&](HRESULT, ICoreWebView2Environment*) {
        called = true;
        return S_OK;
      });
  EXPECT_EQ(loader_.create_environment(nullptr, nullptr, nullptr, handler), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A non-null starting value proves browser_version writes null on failure.
  LPWSTR version = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(loader_.browser_version(nullptr, &version), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(version, nullptr);
  // Runs messages for 100 ms to show no completion was posted for later.
  pump_until([] { return false; }, 100);
  EXPECT_FALSE(called);
  EXPECT_EQ(handler->Release(), 0u);
  SetEnvironmentVariableW(L"WENDRA_FAKE_WEBVIEW2_ABSENT", nullptr);
}

// One command-line argument as CommandLineToArgvW reads it back: backslashes are doubled before a
// quote, and quotes escaped.
std::wstring quoted(const std::string& argument) {
  // Example: a\"b gives one pending backslash, the quote makes it 1*2+1 = 3, so the output is
  // "a\\\"b"; trailing backslashes are doubled so they cannot escape the closing quote.
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : to_utf16(argument)) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Runs fake_webview2_ctl.exe while this thread keeps its loop running (the requests run on it).
std::string run_client(const std::wstring& pipe, const std::string& request, DWORD& exit_code) {
  // The child gets only the write end; the parent closes its copy after the start, so ReadFile
  // ends once the child exits.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  std::wstring line = L"\"" + program_folder() + L"fake_webview2_ctl.exe\" " + pipe + L" " + quoted(request);
  PROCESS_INFORMATION process{};
  EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process));
  CloseHandle(write_end);
  std::string output;
  // A separate reader drains the output while this thread pumps messages to serve the child's
  // request.
  std::thread reader([&] {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &read, nullptr) && read > 0) output.append(buffer, read);
  });
  // Pumping is required: the pipe request runs on this thread, so merely waiting would never let
  // the child get its reply; the wait is capped at 20 s.
  pump_until([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, 20000);
  reader.join();
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(read_end);
  return output;
}

TEST_F(FakeWebView2, PipeServesTheControlToAnotherProcess) {
  // The process id makes the pipe name unique per run; the variable is set before the environment
  // is created.
  std::wstring pipe = L"\\\\.\\pipe\\fake_webview2_test_" + std::to_wstring(GetCurrentProcessId());
  SetEnvironmentVariableW(L"WENDRA_FAKE_WEBVIEW2_PIPE", pipe.c_str());
  auto environment = create_environment();
  auto controller = create_controller(environment.get());
  auto web_view = web_view_of(controller.get());
  ASSERT_EQ(web_view->Navigate(L"wendra-app://localhost/index.html"), S_OK);
  std::string received;
  DWORD handler_thread = 0;
  auto* handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR text = nullptr;
        args->get_WebMessageAsJson(&text);
        received = take_string(text);
        handler_thread = GetCurrentThreadId();
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(web_view->add_WebMessageReceived(handler, &token), S_OK);
  // Released at once: the view's reference keeps the handler alive.
  handler->Release();

  DWORD exit_code = 1;
  std::string views = run_client(pipe, R"({"op":"views"})", exit_code);
  EXPECT_EQ(exit_code, 0u) << views;
  ASSERT_GE(views.size(), 2u);
  // The client prints up to and including the first newline, so the reply must end with the
  // array's bracket and one newline.
  EXPECT_EQ(views.substr(views.size() - 2), "]\n") << "the reply is not one line as sent";
  // Parsing without exceptions yields a discarded value on bad text, so the check below shows the
  // raw output instead of throwing.
  json parsed = json::parse(views, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << views;
  EXPECT_EQ(parsed[0]["uri"], "wendra-app://localhost/index.html");
  EXPECT_EQ(parsed[0]["parent"], reinterpret_cast<intptr_t>(parent_));

  // Non-ASCII text checks UTF-8 through the command line and the pipe.
  std::string posted = run_client(
      pipe, R"({"op":"post","view":0,"source":"wendra-app://localhost/index.html","json":"{\"cmd\":\"olá\"}"})",
      exit_code);
  EXPECT_EQ(json::parse(posted, nullptr, false), json({{"delivered", true}})) << posted;
  EXPECT_EQ(received, R"({"cmd":"olá"})");
  // Even a request from another process runs the handler on the UI thread.
  EXPECT_EQ(handler_thread, GetCurrentThreadId()) << "the request ran off the UI thread";

  // An unknown op over the pipe also answers with an error object.
  std::string unknown = run_client(pipe, R"({"op":"nothing"})", exit_code);
  EXPECT_TRUE(json::parse(unknown, nullptr, false).contains("error")) << unknown;
}

}  // namespace
