// Path helpers a page may call: plain text operations, and the user's standard folders.
#include <glib.h>

#include <filesystem>
#include <vector>

#include "platform/gtk/platform_queries.hpp"

namespace wendra::platform::gtk {

namespace {

namespace fs = std::filesystem;

// Every single-path query gets its text through here. Args that are not an object, or that lack a
// string "path", throw CommandError instead of giving an empty path.
std::string path_arg(const Json& args) {
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
    throw CommandError{"missing text argument path"};
  }
  return args["path"].get<std::string>();
}

// An empty list is accepted and yields no parts. One element that is not a string fails the whole
// call.
std::vector<std::string> paths_arg(const Json& args) {
  if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array()) {
    throw CommandError{"missing list argument paths"};
  }
  std::vector<std::string> paths;
  for (const auto& part : args["paths"]) {
    if (!part.is_string()) throw CommandError{"paths must be texts"};
    paths.push_back(part.get<std::string>());
  }
  return paths;
}

Json basename(const Json& args) {
  std::string name = fs::path(path_arg(args)).filename().string();
  if (args.contains("ext") && args["ext"].is_string()) {
    std::string ext = args["ext"];
    // The suffix is cut only when the name is strictly longer than it: "a.txt" with ext ".txt"
    // gives "a", but ".txt" stays ".txt". An empty ext, or one that is not a string, is ignored.
    if (!ext.empty() && name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      name.erase(name.size() - ext.size());
    }
  }
  return name;
}

// Works on the text only: "/a/b" gives "/a", and a bare "file.txt" gives "".
Json dirname(const Json& args) { return fs::path(path_arg(args)).parent_path().string(); }

Json extname(const Json& args) {
  // extension() keeps the leading dot, so substr(1) drops it: "b.tar.gz" gives "gz". A name
  // without a dot throws, and so does a leading-dot name such as ".bashrc", whose extension is
  // empty.
  std::string ext = fs::path(path_arg(args)).extension().string();
  if (ext.empty()) throw CommandError{"the path has no extension"};
  return ext.substr(1);
}

Json is_absolute(const Json& args) { return fs::path(path_arg(args)).is_absolute(); }

Json join(const Json& args) {
  fs::path joined;
  // Appending an absolute part replaces everything joined so far: ["a", "/b", "c"] gives "/b/c".
  for (const auto& part : paths_arg(args)) joined /= part;
  return joined.string();
}

// Purely textual, with no filesystem access: "a/./b/../c" becomes "a/c", and symlinks are not
// followed.
Json normalize(const Json& args) { return fs::path(path_arg(args)).lexically_normal().string(); }

Json resolve(const Json& args) {
  // Relative parts resolve against the process's working directory, and an absolute part replaces
  // it. The result is not checked for existence.
  fs::path joined = fs::current_path();
  for (const auto& part : paths_arg(args)) joined /= part;
  return joined.lexically_normal().string();
}

std::string user_dir(GUserDirectory which) {
  // GLib returns null for a folder the user has not configured; that case becomes an error rather
  // than an empty path.
  const char* dir = g_get_user_special_dir(which);
  if (!dir) throw CommandError{"the folder is not known"};
  return dir;
}

// Standard folders by name; app* folders are the user's folders joined with the identifier.
Json resolve_directory(const Json& args) {
  if (!args.is_object() || !args.contains("directory") || !args["directory"].is_string()) {
    throw CommandError{"missing text argument directory"};
  }
  std::string name = args["directory"];
  // "appLog" adds a further "logs" folder under the app data folder, and the "appData" and
  // "appLocalData" names share one folder.
  const std::string app = "com.wendra.app";
  fs::path base;
  if (name == "home") base = g_get_home_dir();
  else if (name == "data" || name == "localData") base = g_get_user_data_dir();
  else if (name == "config") base = g_get_user_config_dir();
  else if (name == "cache") base = g_get_user_cache_dir();
  else if (name == "temp") base = g_get_tmp_dir();
  else if (name == "runtime") base = g_get_user_runtime_dir();
  else if (name == "appData" || name == "appLocalData") base = fs::path(g_get_user_data_dir()) / app;
  else if (name == "appConfig") base = fs::path(g_get_user_config_dir()) / app;
  else if (name == "appCache") base = fs::path(g_get_user_cache_dir()) / app;
  else if (name == "appLog") base = fs::path(g_get_user_data_dir()) / app / "logs";
  else if (name == "desktop") base = user_dir(G_USER_DIRECTORY_DESKTOP);
  else if (name == "document") base = user_dir(G_USER_DIRECTORY_DOCUMENTS);
  else if (name == "download") base = user_dir(G_USER_DIRECTORY_DOWNLOAD);
  else if (name == "audio") base = user_dir(G_USER_DIRECTORY_MUSIC);
  else if (name == "picture") base = user_dir(G_USER_DIRECTORY_PICTURES);
  else if (name == "video") base = user_dir(G_USER_DIRECTORY_VIDEOS);
  else if (name == "public") base = user_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
  else if (name == "template") base = user_dir(G_USER_DIRECTORY_TEMPLATES);
  else if (name == "resource") base = fs::read_symlink("/proc/self/exe").parent_path();
  else throw CommandError{"unknown folder " + name};
  // The optional "path" is appended, and an absolute one replaces the base entirely.
  if (args.contains("path") && args["path"].is_string()) base /= args["path"].get<std::string>();
  return base.string();
}

}  // namespace

const std::map<std::string, PathQuery>& path_queries() {
  // The table is built once, on the first call. Each key is prefixed with "plugin:path|" when it
  // enters the platform command table.
  static const std::map<std::string, PathQuery> table = {
      {"basename", basename}, {"dirname", dirname},     {"extname", extname}, {"is_absolute", is_absolute},
      {"join", join},         {"normalize", normalize}, {"resolve", resolve}, {"resolve_directory", resolve_directory}};
  return table;
}

}  // namespace wendra::platform::gtk
