#pragma once
// The test control's requests, run on the UI thread: each request's reply is given once, now or
// later (a resource request waits for the handlers' deferrals).
#include <functional>

#include <nlohmann/json.hpp>

namespace fake_webview2 {

using Reply = std::function<void(nlohmann::json)>;

void run_request(const nlohmann::json& request, Reply reply);

}  // namespace fake_webview2
