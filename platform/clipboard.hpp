#pragma once
// The clipboard plug-in: the clipboard as text.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace wendra::platform {

std::optional<std::string> read_clipboard_text();
[[nodiscard]] bool write_clipboard_text(const std::string& text);

// Changes of the clipboard's contents, by any program: see Backend::clipboard_change_count.
std::uint64_t clipboard_change_count();
[[nodiscard]] bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout);

}  // namespace wendra::platform
