#pragma once
// The compiled-in application configuration.
#include <map>
#include <string>
#include <vector>

#include "platform/app_context.hpp"

namespace wendra {

platform::AppContext build_app_context(const platform::AssetTable& assets, std::vector<std::string> script_digests,
                                       std::map<std::string, std::vector<std::string>> page_digests);

std::vector<platform::WindowConfig> configured_windows();
std::map<std::string, Json> plugin_configuration();
std::vector<std::string> bundle_icon_files();

// Build settings of the updater. The feed comes with the program (wendra_release_feed, or
// wendra_no_release_feed for the programs the suites start), the key with the configuration.
extern const char* const release_feed_address;
extern const char* const update_public_key;

}  // namespace wendra
