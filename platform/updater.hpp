#pragma once
// The updater plug-in: asks the release feed for a newer release, downloads its file, checks it
// against the configured minisign public key and installs it in place of the running program.
// Only HTTPS is spoken and the certificate and host-name checks are never relaxed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_context.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

// The plug-in's configuration: the release feeds (tried in order) and the public key, the
// Base64 text of a minisign public-key file.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

// Reads {endpoints: [text...], pubkey: text}. Fails when either is missing or of another type.
Result<UpdaterConfig> read_updater_config(const Json& value);

// The largest update file that is downloaded, in bytes: the build setting
// WENDRA_UPDATE_FILE_BOUND (256 MiB unless the build says otherwise).
extern const std::uint64_t update_file_bound;
// The largest release feed answer that is read: 1 MiB.
inline constexpr std::size_t feed_bound = 1024 * 1024;

// Settings the program never changes; tests point them at their own files.
struct UpdaterOptions {
  std::optional<std::string> ca_file;       // extra trusted authority
  std::optional<std::string> install_path;  // the file to replace; default: the running program
  std::string target;                       // feed entry to use; default: this build's platform
  std::uint64_t max_file_bytes = update_file_bound;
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

// The trusted comment a release signature carries: "wendra <version> <target>", the version as
// the feed writes it and the feed entry's platform key ("wendra 0.2.0 linux-x86_64").
std::string release_trusted_comment(std::string_view version, std::string_view target);

// Downloads the update's file into memory (progress per piece, `on_finish` once at the end of
// the body), checks its signature and that the signature's trusted comment names this release,
// and installs it. The file may be no larger than `options.max_file_bytes` and no longer than
// its Content-Length. An error text on any failure; the file is kept nowhere then. When the
// program file cannot be replaced one line on standard output (through `backend`) says why.
Result<Unit> download_update(Backend& backend, const Update& update, const DownloadProgress& on_progress,
                             const DownloadFinished& on_finish);

}  // namespace wendra::platform
