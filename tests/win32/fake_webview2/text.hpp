#pragma once
// Text at the fake's edges: UTF-16 from the interfaces, UTF-8 in its records and its protocol.
#include <windows.h>

#include <string>
#include <string_view>

namespace fake_webview2 {

std::string to_utf8(std::wstring_view text);
std::string to_utf8(LPCWSTR text);  // null gives ""
std::wstring to_utf16(std::string_view text);

// HTTP header names compare without regard to (ASCII) case.
bool same_header_name(std::string_view left, std::string_view right);

// A copy the caller frees with CoTaskMemFree, as the interfaces' string out-parameters are.
HRESULT copy_to_caller(std::string_view text, LPWSTR* out);

}  // namespace fake_webview2
