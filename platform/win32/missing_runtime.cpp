// Without a usable WebView2 runtime the windows cannot show the page: the user is told in a
// message box, and the program ends as after any fatal error.
#include "platform/win32/shell_state.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr const wchar_t* missing_runtime_title = L"Wendra";
constexpr const wchar_t* missing_runtime_text =
    L"Wendra needs the Microsoft Edge WebView2 Runtime to show its windows, and it is not installed on this "
    L"computer.\n\nInstall the WebView2 Runtime and start Wendra again.";

}  // namespace

std::string report_missing_runtime(const std::string& detail) {
  MessageBoxW(nullptr, missing_runtime_text, missing_runtime_title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return "the WebView2 runtime is missing: " + detail;
}

}  // namespace wendra::platform::win32
