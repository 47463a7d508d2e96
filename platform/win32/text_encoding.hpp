#pragma once
// UTF-8 (the program's text) to and from UTF-16 (the Win32 API's), with invalid input replaced.
#include <string>
#include <string_view>

namespace wendra::platform::win32 {

std::wstring to_utf16(std::string_view text);
std::string to_utf8(std::wstring_view text);

}  // namespace wendra::platform::win32
