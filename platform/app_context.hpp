#pragma once
// The read-only application context: everything the shell needs to build the application,
// fixed when the program is built and assembled once at start-up.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace wendra::platform {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowConfig {
  std::string label = "main";
  std::string title;
  std::string url = "index.html";
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false, always_on_bottom = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool visible_on_all_workspaces = false, content_protected = false;
};

// One file of the page, brotli-compressed.
struct Asset {
  const std::uint8_t* compressed = nullptr;
  std::size_t compressed_size = 0;
  std::size_t size = 0;  // decompressed bytes
  const char* mime_type = "application/octet-stream";
};

struct AssetTable {
  std::map<std::string, Asset> files;  // "/index.html" -> ...
};

// Decompressed content of `path`, or nullopt when the table has no such file.
std::optional<std::string> read_asset(const AssetTable& table, const std::string& path);

struct CommandGrant {
  bool local = true;                     // granted to the program's own pages only
  std::string remote_pattern;            // when not local
  std::vector<std::string> windows;      // window-label patterns
  std::vector<std::string> webviews;     // web-view label patterns
  std::optional<std::string> scope_ref;  // into command scopes
};

struct PluginScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct PageAccessPolicy {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  // A second capability, checked like `allowed` and kept apart from it.
  std::map<std::string, std::vector<CommandGrant>> extra_allowed;
  std::map<std::string, Json> command_scopes;
  std::map<std::string, PluginScope> plugin_scopes;
  bool own_rules = false;
};

struct AppContext {
  Identity identity;
  PackageInfo package;
  std::vector<WindowConfig> windows;  // in creation order
  std::map<std::string, Json> plugin_config;
  std::vector<std::uint8_t> default_window_icon;  // 32 x 32 RGBA, rows top to bottom
  unsigned default_window_icon_width = 0, default_window_icon_height = 0;
  AssetTable assets;
  std::vector<std::string> script_digests;                       // apply to every page
  std::map<std::string, std::vector<std::string>> page_digests;  // per page: empty
  PageAccessPolicy access_policy;
  std::string dev_url;  // the page development address
  std::string frontend_dist;
  // Bundle settings: the icon files of the program's packaging, relative to packaging/ (read by
  // no code of the program).
  std::vector<std::string> bundle_icons;
};

}  // namespace wendra::platform
