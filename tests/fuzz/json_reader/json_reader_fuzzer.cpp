// The JSON reader on any bytes: it either refuses them or gives a value whose own text reads back
// as a value again (at any depth it accepted).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int depth = size > 0 ? 1 + data[0] % 130 : 128;
  for (int max_depth : {128, depth}) {
    auto value = wendra::parse_json(text, max_depth);
    if (!value) continue;
    (void)wendra::describe_json_value(*value);
    if (!wendra::parse_json(wendra::to_json_text(*value), max_depth)) std::abort();
  }
  return 0;
}
