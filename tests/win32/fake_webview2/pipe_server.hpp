#pragma once
// The test control across processes: when WENDRA_FAKE_WEBVIEW2_PIPE names a pipe (\\.\pipe\...),
// the fake serves it, one JSON request line in and one reply line out per exchange, each client on
// a thread of its own, the requests run on the UI thread.
namespace fake_webview2 {

// Starts the server the first time it is called (later calls do nothing).
void start_pipe_server_once();

}  // namespace fake_webview2
