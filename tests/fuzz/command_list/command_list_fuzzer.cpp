// The page's command list on any JSON: a list is read whole, one command per element, or refused
// with a reason; never anything between.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/command_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = wendra::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  auto list = wendra::read_command_list(*value);
  if (list) {
    if (list.value().size() != value->size()) std::abort();
    for (std::size_t i = 0; i < value->size(); ++i) {
      auto one = wendra::read_command((*value)[i]);
      if (!one || !(one.value() == list.value()[i])) std::abort();
    }
  } else if (list.error().empty()) {
    std::abort();
  }
  return 0;
}
