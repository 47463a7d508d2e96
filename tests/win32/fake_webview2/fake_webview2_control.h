#ifndef FAKE_WEBVIEW2_CONTROL_H
#define FAKE_WEBVIEW2_CONTROL_H
/* The test control of the fake WebView2Loader.dll, in process. A request is a JSON object with an
   "op" ("environment", "views", "log", "post", "request", "navigation", "new_window", "fail",
   "objects"); the reply is a JSON text the caller frees with fake_webview2_free. Called from the UI
   thread it runs that thread's messages until the request is done. The same requests are served on
   the pipe named by WENDRA_FAKE_WEBVIEW2_PIPE, one line each way (fake_webview2_ctl.exe is its client).

   Beyond the requests every shell relies on: "views" also lists each view's "filters", "environment"
   its "language", the log also has the kinds "remove_script", "remove_filter" and "move_focus", and
   {"op":"objects"} answers {"live":N,"kinds":{"controller":1,...}}, the fake's COM objects still
   referenced. */
#ifdef __cplusplus
extern "C" {
#endif

char* fake_webview2_control(const char* request_json);
void fake_webview2_free(char* reply);

typedef char* (*fake_webview2_control_function)(const char* request_json);
typedef void (*fake_webview2_free_function)(char* reply);

#ifdef __cplusplus
}
#endif
#endif
