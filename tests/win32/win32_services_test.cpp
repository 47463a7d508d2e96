// The Win32 services that need no second program: the clipboard (with another holder in the
// way), its change counter, the installer's command line, and the HTTP library's TLS backend.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>
#include <thread>

#include "platform/win32/clipboard_sequence.hpp"
#include "platform/win32/desktop_services.hpp"
#include "platform/win32/installer_handoff.hpp"
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace {

using namespace wendra::platform::win32;

// The window the clipboard is opened for, as the program's message window is.
HWND owner() {
  // A message-only window created on the first call and kept for every later one, so every
  // clipboard open in these tests names the same owner.
  static HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return window;
}

std::optional<std::string> read_clipboard_text() { return wendra::platform::win32::read_clipboard_text(owner()); }
bool write_clipboard_text(const std::string& text) {
  return wendra::platform::win32::write_clipboard_text(owner(), text);
}

TEST(Clipboard, TextRoundTripsAsUnicodeText) {
  // Accented letters, an emoji outside the basic plane and a CR LF pair must all survive the write
  // and the read.
  const std::string text = "Olá, wörld — 😀 ✓\r\nline two";
  ASSERT_TRUE(write_clipboard_text(text));
  EXPECT_EQ(read_clipboard_text(), text);
}

TEST(Clipboard, BareLineFeedsAreWrittenAsCrLfAndCrLfIsReadAsItIs) {
  // Each bare LF becomes CR LF, while an existing CR LF is not doubled: "\n\n" becomes two CR LF
  // pairs.
  ASSERT_TRUE(write_clipboard_text("Olá\nmundo\r\n\n--\nassinatura"));
  EXPECT_EQ(read_clipboard_text(), "Olá\r\nmundo\r\n\r\n--\r\nassinatura");
  // What another program copied with CR LF reaches the capture unchanged.
  ASSERT_TRUE(OpenClipboard(owner()));
  ASSERT_TRUE(EmptyClipboard());
  const wchar_t copied[] = L"linha um\r\nlinha dois\r\n";
  // sizeof copied includes the terminating L'\0', which CF_UNICODETEXT needs.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof copied);
  std::memcpy(GlobalLock(memory), copied, sizeof copied);
  GlobalUnlock(memory);
  // When SetClipboardData succeeds, the clipboard owns the memory, so it is not freed here.
  ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, memory));
  CloseClipboard();
  EXPECT_EQ(read_clipboard_text(), "linha um\r\nlinha dois\r\n");
}

TEST(Clipboard, WriteWaitsWhileAnotherHolderHasItOpen) {
  // A manual-reset event, unsignalled at first; the holder sets it once it has the clipboard open.
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    // Wine's clipboard bridge to X may still hold it from the last write: open it once it is free.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool held = false;
    // Tries again every 10 ms until the clipboard opens or 60 seconds pass.
    while (!(held = OpenClipboard(nullptr)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(held);
    SetEvent(opened);
    // Keeps the clipboard open for 150 ms, so the write below has to wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    CloseClipboard();
  });
  // The wait of 70 seconds outlasts the holder's 60-second deadline for opening the clipboard.
  WaitForSingleObject(opened, 70000);
  EXPECT_TRUE(write_clipboard_text("after the holder"));
  holder.join();
  CloseHandle(opened);
  EXPECT_EQ(read_clipboard_text(), "after the holder");
}

TEST(Clipboard, SequenceNumberGrowsWithEachWrite) {
  // Each write must raise the number, which checks the value read through
  // clipboard_sequence_number.
  std::uint32_t before = clipboard_sequence_number();
  ASSERT_TRUE(write_clipboard_text("one"));
  std::uint32_t after_one = clipboard_sequence_number();
  ASSERT_TRUE(write_clipboard_text("two"));
  EXPECT_GT(after_one, before);
  EXPECT_GT(clipboard_sequence_number(), after_one);
}

// The current user's SID as a string, used to check the pipe's name and its single access entry;
// the 256-byte buffer holds the TOKEN_USER. If the conversion fails, an empty string is returned.
std::wstring current_user_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<unsigned char> buffer(256);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
  CloseHandle(token);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
  std::wstring sid = text ? text : L"";
  LocalFree(text);
  return sid;
}

// The hand-over pipe is named for the user and the session, and admits that user only.
TEST(SingleInstance, ThePipeIsTheUsersOwn) {
  wendra::platform::AppContext context;
  context.identity = wendra::platform::Identity{"Wendra test", "0.1.0", "com.wendra.services-test"};
  std::wstring name = instance_pipe_name(context.identity.identifier);
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  // The name must contain the user's SID and the session id, joined by a dash.
  EXPECT_NE(name.find(current_user_sid() + L"-" + std::to_wstring(session)), std::wstring::npos) << to_utf8(name);

  // This process must be the first holder; the hand-over callback is left empty.
  ASSERT_EQ(claim_single_instance(context, std::nullopt, [](std::optional<std::string>) {}),
            wendra::platform::InstanceClaim::first);
  // Opens the pipe as a client; READ_CONTROL is requested so that its access list can be read.
  HANDLE pipe =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor),
      ERROR_SUCCESS);
  ASSERT_NE(dacl, nullptr);
  // Exactly one entry, an allow entry for the current user, means no other account may open the
  // pipe.
  ASSERT_EQ(dacl->AceCount, 1) << "the pipe admits more than its user";
  ACCESS_ALLOWED_ACE* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void**>(&ace)));
  EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  LPWSTR sid = nullptr;
  // SidStart is where the SID begins inside the access entry.
  ConvertSidToStringSidW(&ace->SidStart, &sid);
  EXPECT_EQ(std::wstring(sid ? sid : L""), current_user_sid());
  LocalFree(sid);
  // dacl points into descriptor, so freeing the descriptor frees both.
  LocalFree(descriptor);
  CloseHandle(pipe);
}

TEST(InstallerCommandLine, ReadsBackAsTheArguments) {
  // The cases cover an empty argument, embedded spaces and quotes, a trailing backslash,
  // backslashes before a quote, and non-ASCII text, which are the cases where CommandLineToArgvW's
  // quoting rules bite.
  const std::vector<std::vector<std::string>> cases = {
      {"/S"},
      {"/S", "with space", "quote\"inside", "trailing\\", "back\\\\slash\\\"quote", ""},
      {"ünïcødé", "C:\\Program Files\\Wendra\\"},
  };
  for (const auto& arguments : cases) {
    // A program name goes first because CommandLineToArgvW reads the first token as the program;
    // only the tokens after it are compared.
    std::wstring line = L"installer.exe " + quoted_arguments(arguments);
    int count = 0;
    LPWSTR* read = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(read, nullptr);
    std::vector<std::string> back;
    for (int index = 1; index < count; ++index) back.push_back(to_utf8(read[index]));
    LocalFree(read);
    EXPECT_EQ(back, arguments);
  }
}

TEST(TextEncoding, Utf8AndUtf16AgreeOutsideTheBasicPlane) {
  // The emoji is one UTF-8 sequence and a surrogate pair in UTF-16; both directions must agree.
  EXPECT_EQ(to_utf16("a😀"), std::wstring(L"a\xD83D\xDE00"));
  EXPECT_EQ(to_utf8(L"a\xD83D\xDE00"), "a😀");
}

TEST(HttpLibrary, CurlUsesSchannelAndDecodesBrotli) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos) << info->ssl_version;
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);
  EXPECT_TRUE(info->features & CURL_VERSION_BROTLI);
}

// The program file carries its resources: the version block (the build's version), the
// application manifest and the program icon.
TEST(ProgramResources, VersionManifestAndIconAreCompiledIn) {
  // WENDRA_PROGRAM_FILE and WENDRA_PROJECT_VERSION come from the build.
  std::wstring program = to_utf16(WENDRA_PROGRAM_FILE);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  ASSERT_GT(size, 0u) << WENDRA_PROGRAM_FILE;
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
  wchar_t* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\000004b0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(to_utf8(text), WENDRA_PROJECT_VERSION);

  // Loaded as a data file, so its resources can be searched without running any of its code.
  HMODULE file = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(file, nullptr);
  EXPECT_NE(FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
  EXPECT_NE(FindResourceW(file, MAKEINTRESOURCEW(32512), RT_GROUP_ICON), nullptr);
  FreeLibrary(file);
}

}  // namespace
