#pragma once
#include <optional>
#include <string>

namespace wendra {

// The latest text sent for rewriting from a capture, kept for a retry.
struct LastRefactor {
  std::string text;
  std::optional<std::string> organisation_id;
  bool operator==(const LastRefactor&) const = default;
};

}  // namespace wendra
