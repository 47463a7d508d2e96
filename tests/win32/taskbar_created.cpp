// Broadcasts "TaskbarCreated", as the Windows shell does when the taskbar starts again.
#include <windows.h>

int main() {
  UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return SendNotifyMessageW(HWND_BROADCAST, message, 0, 0) ? 0 : 1;
}
