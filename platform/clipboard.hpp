#pragma once
// The clipboard plug-in: the clipboard as text.
#include <optional>
#include <string>

namespace wendra::platform {

std::optional<std::string> read_clipboard_text();
bool write_clipboard_text(const std::string& text);

}  // namespace wendra::platform
