#include "platform/clipboard.hpp"

#include "platform/backend.hpp"

namespace wendra::platform {

std::optional<std::string> read_clipboard_text() { return current_backend()->read_clipboard_text(); }
bool write_clipboard_text(const std::string& text) { return current_backend()->write_clipboard_text(text); }
std::uint64_t clipboard_change_count() { return current_backend()->clipboard_change_count(); }
bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout) {
  return current_backend()->wait_for_clipboard_change(since, timeout);
}

}  // namespace wendra::platform
