#pragma once
// Semantic versions as the release feed writes them, and their precedence.
#include <optional>
#include <string_view>

#include "platform/app_context.hpp"

namespace wendra::platform {

// "1.2.3", "1.2.3-beta.2", "1.2.3+build.5"; a leading "v" is allowed. Numbers carry no leading
// zeros and pre-release and build identifiers are non-empty runs of [0-9A-Za-z-].
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Negative, zero or positive as `a` comes before, with or after `b`; build metadata is ignored.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace wendra::platform
