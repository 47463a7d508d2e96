/*
 * Assembles the compiled-in application configuration: the three windows, the deep-link and
 * updater plug-in settings, the bundle icons and the package identity. build_app_context gathers
 * all of these into one AppContext, together with the assets and digests passed in. The package
 * version is parsed at compile time from platform::program_version, so a version that does not
 * read as major.minor.patch stops the build.
 */
#include "app/configuration.hpp"

#include <optional>
#include <string_view>

#include "app/access_policy.hpp"
#include "app/default_window_icon.hpp"
#include "app/version_core.hpp"
#include "platform/version.hpp"

#ifndef WENDRA_UPDATE_PUBKEY
#define WENDRA_UPDATE_PUBKEY ""
#endif

namespace wendra {

const char* const update_public_key = WENDRA_UPDATE_PUBKEY;

namespace {

constexpr std::optional<VersionCore> compiled_version = read_version_core(platform::program_version);
// Both read_version_core and compiled_version are constexpr, so a version such as "1.2" or
// "1.2.3-beta" fails here at compile time. The unchecked dereferences in package_version rely on
// this assertion.
static_assert(compiled_version.has_value(), "the project version in CMakeLists.txt is not major.minor.patch");

platform::SemanticVersion package_version() {
  platform::SemanticVersion version;
  version.major = compiled_version->major;
  version.minor = compiled_version->minor;
  version.patch = compiled_version->patch;
  return version;
}

// All popups share one look: centred, hidden when created, fixed size, frameless, transparent and
// kept above other windows. Only the label, title and size differ.
platform::WindowConfig popup_window(std::string label, std::string title, double width, double height) {
  platform::WindowConfig window;
  window.label = std::move(label);
  window.title = std::move(title);
  window.width = width;
  window.height = height;
  window.center = true;
  window.visible = false;
  window.resizable = false;
  window.decorations = false;
  window.transparent = true;
  window.always_on_top = true;
  return window;
}

}  // namespace

std::vector<platform::WindowConfig> configured_windows() {
  platform::WindowConfig main_window;
  main_window.label = "main";
  main_window.title = "Wendra";
  main_window.width = 800;
  main_window.height = 760;
  main_window.min_width = 400;
  main_window.min_height = 600;
  // Only main is resizable, with a floor of 400 by 600. The status and preview popups both start
  // hidden.
  return {main_window, popup_window("status", "Wendra Status", 250, 80),
          popup_window("preview", "Wendra Preview", 560, 420)};
}

namespace {
// A build without a release feed (test builds) lists none, so its update check asks nobody.
Json updater_endpoints() {
  // An empty feed address gives an empty endpoints array, not an array holding one empty string.
  if (std::string_view(release_feed_address).empty()) return Json::array();
  return Json::array({release_feed_address});
}
}  // namespace

std::map<std::string, Json> plugin_configuration() {
  return {
      {"deep-link", Json{{"desktop", Json{{"schemes", Json::array({"wendra"})}}}}},
      {"updater", Json{{"endpoints", updater_endpoints()}, {"pubkey", update_public_key}}},
  };
}

// The packaging's icon folder, packaging/icons, holds exactly these files.
std::vector<std::string> bundle_icon_files() {
  return {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
}

platform::AppContext build_app_context(const platform::AssetTable& assets, std::vector<std::string> script_digests,
                                       std::map<std::string, std::vector<std::string>> page_digests) {
  platform::AppContext context;
  context.identity = {"Wendra", platform::program_version, "com.wendra.app"};
  context.package.name = "Wendra";
  context.package.version = package_version();
  context.package.authors = "you";
  context.package.description = "A desktop writing assistant";
  context.package.package_name = "wendra";
  context.windows = configured_windows();
  context.plugin_config = plugin_configuration();
  context.default_window_icon = default_window_icon_rgba();
  // The icon is square, so the one size is used for both width and height.
  context.default_window_icon_width = default_icon_size;
  context.default_window_icon_height = default_icon_size;
  context.assets = assets;
  context.script_digests = std::move(script_digests);
  context.page_digests = std::move(page_digests);
  context.access_policy = build_page_access_policy();
  context.dev_url = "http://localhost:1420/";
  context.frontend_dist = "../dist";
  context.bundle_icons = bundle_icon_files();
  return context;
}

}  // namespace wendra
