#pragma once
// Putting a verified program file in place of the old one (POSIX).
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace wendra::platform {

// The running program's file, links resolved; nullopt when it cannot be found.
std::optional<std::string> running_program_path();

// Replaces the file at `target` with `content` in one step: a temporary file in the same folder,
// written and flushed to disk with the old file's permission bits (its run bit above all), then
// renamed over it. The old file stays as it was on any failure; the error text says why.
Result<Unit> replace_program_file(const std::string& target, std::string_view content);

}  // namespace wendra::platform
