// A target program for the key and paste tests: a top-level window with an EDIT control that
// takes the focus whenever the window is activated. It prints "hwnd <value>" once it is shown and
// answers lines on standard input:
//   text          -> "text <the control's text>"
//   escaped       -> "escaped <the control's text>" with "\\", "\r" and "\n" for backslash, CR and LF
//   select <text> -> empties the clipboard, sets the text and selects all of it, then "selected"
//                    (a capture that reads the clipboard before the copy has landed then finds no
//                    text, rather than an older one that it would rewrite)
//   minimize      -> "minimized"
//   state         -> "state iconic" or "state normal"
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

HWND window = nullptr;
HWND edit = nullptr;

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::wstring wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

std::string narrow(const std::wstring& text) {
  int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
}

LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && edit) SetFocus(edit);
      return 0;
    case WM_SIZE:
      if (edit) MoveWindow(edit, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(handle, message, wparam, lparam);
  }
}

std::string control_text() {
  int length = GetWindowTextLengthW(edit);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return narrow(text);
}

// One line whatever the text holds, for scripts that compare texts with line breaks.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

void answer(const std::string& line) {
  if (line == "text") {
    say("text " + control_text());
  } else if (line == "escaped") {
    say("escaped " + escaped(control_text()));
  } else if (line.rfind("select ", 0) == 0) {
    if (OpenClipboard(window)) {
      EmptyClipboard();
      CloseClipboard();
    }
    SetWindowTextW(edit, wide(line.substr(7)).c_str());
    SendMessageW(edit, EM_SETSEL, 0, -1);
    say("selected");
  } else if (line == "minimize") {
    ShowWindow(window, SW_MINIMIZE);
    say("minimized");
  } else if (line == "state") {
    say(IsIconic(window) ? "state iconic" : "state normal");
  }
}

}  // namespace

int main() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = L"WendraEditTarget";
  RegisterClassExW(&type);
  window = CreateWindowExW(0, type.lpszClassName, L"Edit target", WS_OVERLAPPEDWINDOW, 100, 100, 400, 200, nullptr,
                           nullptr, type.hInstance, nullptr);
  edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 400, 200, window,
                         nullptr, type.hInstance, nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(edit);
  say("hwnd " + std::to_string(reinterpret_cast<long long>(window)));
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      answer(line);
    }
  }).detach();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
