#pragma once
// The page's files compiled into the program (generated at build time from the page build).
#include <string>
#include <vector>

#include "platform/app_context.hpp"

namespace wendra {

const platform::AssetTable& embedded_asset_table();
// The digest of the page's script bundle, "'sha256-…'".
std::vector<std::string> embedded_script_digests();

}  // namespace wendra
