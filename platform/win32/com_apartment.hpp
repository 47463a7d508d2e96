#pragma once
// The calling thread in a single-threaded COM apartment for as long as the holder lives: the
// WebView2 runtime, the shell's dialogs and the clipboard need one on the thread that runs the
// message loop.
#include <objbase.h>

namespace wendra::platform::win32 {

class ComApartment {
 public:
  ComApartment() : joined_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(joined_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // S_OK or S_FALSE (the thread was in one already); RPC_E_CHANGED_MODE when the thread is in a
  // multi-threaded apartment.
  HRESULT result() const { return joined_; }
  bool joined() const { return SUCCEEDED(joined_); }

 private:
  HRESULT joined_;
};

}  // namespace wendra::platform::win32
