/*
 * Gathers the URL schemes of the deep-link plug-in's configuration, where desktop is one object or
 * an array of them. Each object's string items under schemes are added in order, malformed entries
 * are skipped, and a missing plug-in gives none.
 */
#include "platform/deep_link_schemes.hpp"

namespace wendra::platform {

std::vector<std::string> deep_link_schemes(const AppContext& context) {
  std::vector<std::string> found;
  auto config = context.plugin_config.find("deep-link");
  if (config == context.plugin_config.end()) return found;
  const Json& desktop = config->second.value("desktop", Json());
  auto add = [&](const Json& entry) {
    if (!entry.is_object() || !entry.contains("schemes") || !entry["schemes"].is_array()) return;
    for (const auto& scheme : entry["schemes"]) {
      if (scheme.is_string()) found.push_back(scheme.get<std::string>());
    }
  };
  if (desktop.is_array())
    for (const auto& entry : desktop) add(entry);
  else add(desktop);
  return found;
}

}  // namespace wendra::platform
