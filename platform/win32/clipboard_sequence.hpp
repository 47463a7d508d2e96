#pragma once
// The clipboard's change counter: it grows each time any program changes the clipboard.
#include <cstdint>

namespace wendra::platform::win32 {

std::uint32_t clipboard_sequence_number();

}  // namespace wendra::platform::win32
