#pragma once
// The updater plug-in: asks the release feed for a newer release, downloads its file, checks it
// against the configured minisign public key and installs it in place of the running program.
// Only HTTPS is spoken and the certificate and host-name checks are never relaxed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_context.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace wendra::platform {

// The plug-in's configuration: the release feeds (tried in order) and the public key, the
// Base64 text of a minisign public-key file.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

// Reads {endpoints: [text...], pubkey: text}. Fails when either is missing or of another type.
Result<UpdaterConfig> read_updater_config(const Json& value);

// Settings the program never changes; tests point them at their own files.
struct UpdaterOptions {
  std::optional<std::string> ca_file;       // extra trusted authority
  std::optional<std::string> install_path;  // the file to replace; default: the running program
  std::string target;                       // feed entry to use; default: this build's platform
};

// "linux-x86_64", "windows-x86_64", ...: the feed entry of this build.
std::string current_target();

// A newer release found in the feed, with what its download needs.
struct Update {
  std::string version;  // as the feed writes it
  SemanticVersion current_version;
  std::string notes;
  std::string pub_date;
  std::string target;
  std::string url;
  std::string signature;  // Base64 of the minisign signature file
  UpdaterConfig config;
  UpdaterOptions options;
};

// An update when the feed offers a newer version than `current`, nullopt when it does not, an
// error text when the feed cannot be reached or read or has no entry for this platform.
Result<std::optional<Update>> find_update(const UpdaterConfig& config, const SemanticVersion& current,
                                          const UpdaterOptions& options = {});

using DownloadProgress = std::function<void(std::size_t piece_length, std::optional<std::uint64_t> total)>;
using DownloadFinished = std::function<void()>;

// Downloads the update's file into memory (progress per piece, `on_finish` once at the end of
// the body), checks its signature and installs it. An error text on any failure; the file is
// kept nowhere then. When the program file cannot be replaced one line on standard output says
// why.
Result<Unit> download_update(const Update& update, const DownloadProgress& on_progress,
                             const DownloadFinished& on_finish);

}  // namespace wendra::platform
