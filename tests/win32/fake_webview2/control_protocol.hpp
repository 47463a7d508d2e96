#pragma once
// One control request in, its reply out, both JSON texts. The request runs on the UI thread (the
// one that created the first environment); from that thread this pumps its messages until the reply
// is there, from any other it posts the request over and waits. Before any environment exists the
// request runs on the calling thread.
#include <string>

namespace fake_webview2 {

std::string perform_request(const std::string& request_text);

}  // namespace fake_webview2
