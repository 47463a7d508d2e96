#pragma once
// What the shell asked of the environment: its folders and what its options object carries
// (custom schemes through ICoreWebView2EnvironmentOptions4).
#include <windows.h>
// after windows.h, which it needs
#include <WebView2.h>

#include "fake_state.hpp"

namespace fake_webview2 {

EnvironmentRecord read_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                                   ICoreWebView2EnvironmentOptions* options);

}  // namespace fake_webview2
