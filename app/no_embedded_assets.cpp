// An empty asset table, for the suites that run the program without its page.
#include "app/embedded_assets.hpp"

namespace wendra {

const platform::AssetTable& embedded_asset_table() {
  static const platform::AssetTable empty;
  return empty;
}

std::vector<std::string> embedded_script_digests() { return {}; }

}  // namespace wendra
