// Opens an address with the system's default handler (the browser for web addresses).
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

bool open_with_default_handler(const std::string& url) {
  auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", to_utf16(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return started > 32;
}

}  // namespace wendra::platform::win32
