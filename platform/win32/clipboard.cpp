// The clipboard as CF_UNICODETEXT. Another program may hold it open for a moment (a clipboard
// manager reading the new content, the target still writing its copy), so opening is retried
// for a bounded time.
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win32/clipboard_sequence.hpp"
#include "platform/win32/desktop_services.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr int open_attempts = 50;
constexpr auto open_retry = std::chrono::milliseconds(10);

// Holds the clipboard open for one read or write, for `owner` (the program's message window: a
// clipboard opened without a window cannot be written).
class OpenClipboardHold {
 public:
  explicit OpenClipboardHold(HWND owner) {
    for (int attempt = 0; attempt < open_attempts; ++attempt) {
      if (OpenClipboard(owner)) {
        open_ = true;
        return;
      }
      std::this_thread::sleep_for(open_retry);
    }
  }
  ~OpenClipboardHold() {
    if (open_) CloseClipboard();
  }
  OpenClipboardHold(const OpenClipboardHold&) = delete;
  OpenClipboardHold& operator=(const OpenClipboardHold&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

// CF_UNICODETEXT ends its lines with CR LF: bare line feeds get their carriage return.
std::wstring with_crlf_line_ends(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == L'\n' && (at == 0 || text[at - 1] != L'\r')) out.push_back(L'\r');
    out.push_back(text[at]);
  }
  return out;
}

}  // namespace

std::optional<std::string> read_clipboard_text(HWND owner) {
  OpenClipboardHold hold(owner);
  if (!hold) return std::nullopt;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return std::nullopt;
  const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
  if (!text) return std::nullopt;
  std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < limit && text[length] != L'\0') ++length;
  std::string result = to_utf8(std::wstring_view(text, length));
  GlobalUnlock(data);
  return result;
}

bool write_clipboard_text(HWND owner, const std::string& text) {
  std::wstring wide = with_crlf_line_ends(to_utf16(text));
  std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return false;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(target, wide.c_str(), bytes);
  GlobalUnlock(memory);
  OpenClipboardHold hold(owner);
  if (!hold || !EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
    GlobalFree(memory);
    return false;
  }
  return true;  // the clipboard owns the memory now
}

std::uint32_t clipboard_sequence_number() { return GetClipboardSequenceNumber(); }

// The sequence number needs no window and no message loop, so the capture can wait on the main
// thread while the program in front answers its copy.
bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (clipboard_sequence_number() == since) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace wendra::platform::win32
