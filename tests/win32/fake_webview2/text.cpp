/*
 * Converts between UTF-16 and UTF-8 with the Windows code-page calls and compares header names
 * without regard to ASCII case. It also copies UTF-8 text into CoTaskMemAlloc memory as UTF-16 for
 * interface out-parameters.
 */
#include "text.hpp"

#include <cwchar>

namespace fake_webview2 {

std::string to_utf8(std::wstring_view text) {
  // Empty input returns at once, since a zero length makes the size query fail; otherwise the
  // first call measures and the second fills.
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string to_utf8(LPCWSTR text) { return text ? to_utf8(std::wstring_view(text)) : std::string(); }

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

bool same_header_name(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (size_t index = 0; index < left.size(); ++index) {
    // Only A to Z are folded, so "Content-Type" equals "content-type" but other bytes must match
    // exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(left[index]) != lower(right[index])) return false;
  }
  return true;
}

HRESULT copy_to_caller(std::string_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  std::wstring wide = to_utf16(text);
  // One extra wchar_t holds the terminating null, which wmemcpy copies too.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
  *out = copy;
  return S_OK;
}

}  // namespace fake_webview2
