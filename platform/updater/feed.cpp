// The release feed: a JSON manifest of the newest release, one entry per platform.
#include <utility>

#include "platform/updater.hpp"
#include "platform/updater/updater_client.hpp"
#include "platform/updater/version_order.hpp"

namespace wendra::platform {

namespace {

using Found = Result<std::optional<Update>>;

// A member counts only when it is present and a JSON string; a number or null there reads the same
// as missing, so callers cannot tell the two apart.
std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// What one feed offers for `target`, compared with `current`.
Found read_manifest(const Json& manifest, const SemanticVersion& current, const std::string& target) {
  if (!manifest.is_object()) return Found::failure("the release feed is not a JSON object");
  auto version_text = text_member(manifest, "version");
  if (!version_text) return Found::failure("the release feed names no version");
  auto version = parse_semantic_version(*version_text);
  if (!version) return Found::failure("the release feed's version \"" + *version_text + "\" is not a semantic version");
  // The version is judged before any platform is looked at. When the feed's version is not newer
  // (1.2.0 against 1.2.0 compares 0), an empty optional is returned, and a missing entry for this
  // target is then no error.
  if (compare_versions(*version, current) <= 0) return std::optional<Update>{};

  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object())
    return Found::failure("the release feed lists no platforms");
  // The target is matched exactly as a platform key, such as "linux-x86_64" from current_target.
  auto entry = platforms->find(target);
  if (entry == platforms->end() || !entry->is_object())
    return Found::failure("the release feed has no entry for " + target);
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || !signature)
    return Found::failure("the release feed's entry for " + target + " lacks its url or signature");

  // notes and pub_date are optional and default to empty; config and options are left for
  // find_update to fill.
  Update update;
  update.version = *version_text;
  update.current_version = current;
  update.notes = text_member(manifest, "notes").value_or("");
  update.pub_date = text_member(manifest, "pub_date").value_or("");
  update.target = target;
  update.url = *url;
  update.signature = *signature;
  return std::optional<Update>{std::move(update)};
}

// The feed's answer, read with its bound: a larger answer is refused before more is held.
Result<Json> read_feed_body(HttpResponse& response) {
  using R = Result<Json>;
  std::string body;
  for (;;) {
    auto read = read_body_piece(response);
    if (!read) return R::failure("the release feed's answer cannot be read: " + read.error().message);
    if (read.value().ended) break;
    // The check comes before appending, so at most feed_bound bytes are ever held: an answer of
    // exactly 1 MiB is read, one byte more is refused.
    if (body.size() + read.value().text.size() > feed_bound) {
      close_response(response);
      return R::failure("the release feed's answer is larger than " + std::to_string(feed_bound) + " bytes");
    }
    body += read.value().text;
  }
  auto manifest = parse_json(body);
  if (!manifest) return R::failure("the release feed's answer is not readable JSON");
  return std::move(*manifest);
}

Found ask_feed(const HttpClient& client, const std::string& address, const SemanticVersion& current,
               const std::string& target) {
  auto sent = get(client, address, {{"Accept", "application/json"}});
  if (!sent) return Found::failure("the release feed cannot be reached: " + sent.error().message);
  HttpResponse& response = sent.value();
  // 204 is handled before the 2xx range check, so it ends the query with no update and no body
  // read.
  if (response.status == 204) {  // the feed's way of saying "nothing new"
    close_response(response);
    return std::optional<Update>{};
  }
  if (response.status < 200 || response.status > 299) {
    close_response(response);
    return Found::failure("the release feed answered with status " + std::to_string(response.status));
  }
  auto manifest = read_feed_body(response);
  if (!manifest) return Found::failure(manifest.error());
  return read_manifest(manifest.value(), current, target);
}

}  // namespace

// Members other than endpoints and pubkey are ignored. An empty endpoints array is accepted here
// and refused later by find_update, while a single non-text endpoint fails the whole
// configuration.
Result<UpdaterConfig> read_updater_config(const Json& value) {
  using R = Result<UpdaterConfig>;
  if (!value.is_object()) return R::failure("the updater configuration is not an object");
  UpdaterConfig config;
  auto endpoints = value.find("endpoints");
  if (endpoints == value.end() || !endpoints->is_array())
    return R::failure("the updater configuration has no endpoints");
  for (const Json& endpoint : *endpoints) {
    if (!endpoint.is_string()) return R::failure("an updater endpoint is not a text");
    config.endpoints.push_back(endpoint.get<std::string>());
  }
  auto pubkey = text_member(value, "pubkey");
  if (!pubkey) return R::failure("the updater configuration has no public key");
  config.pubkey = *pubkey;
  return config;
}

std::string current_target() {
  std::string os = WENDRA_UPDATE_OS;  // set by the build for the host
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return os + "-i686";
#elif defined(__arm__)
  return os + "-armv7";
#else
  return os + "-unknown";
#endif
}

Found find_update(const UpdaterConfig& config, const SemanticVersion& current, const UpdaterOptions& options) {
  // Refused before a client is built, so an empty feed list never touches the network.
  if (config.endpoints.empty()) return Found::failure("the updater has no release feed");
  auto client = make_updater_client(options);
  if (!client) return Found::failure("the updater cannot be set up: " + client.error());
  std::string target = options.target.empty() ? current_target() : options.target;

  // The feeds are tried in order; the first one that answers decides.
  std::string last_error;
  for (const std::string& address : config.endpoints) {
    Found found = ask_feed(client.value(), address, current, target);
    // A failing feed (unreachable, bad status, unreadable or incomplete manifest) only moves on to
    // the next. An answer of nothing new ends the loop, so with feed A down and feed B answering
    // 204 the result is no update and no error.
    if (!found) {
      last_error = found.error();
      continue;
    }
    // Only a found update is completed; the resolved target is stored so that the later download
    // checks the same platform key that was looked up.
    if (found.value()) {
      found.value()->config = config;
      found.value()->options = options;
      found.value()->options.target = target;
    }
    return found;
  }
  // Reached only when every feed failed; only the last feed's error text is kept.
  return Found::failure(last_error);
}

}  // namespace wendra::platform
