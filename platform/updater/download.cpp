// Downloading an update's file into memory, checking its signature and installing it.
#include <algorithm>
#include <string>

#include "platform/updater.hpp"
#include "platform/updater/content_length.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/updater_client.hpp"

#ifndef WENDRA_UPDATE_FILE_BOUND
#define WENDRA_UPDATE_FILE_BOUND (256ull * 1024 * 1024)
#endif

namespace wendra::platform {

const std::uint64_t update_file_bound = WENDRA_UPDATE_FILE_BOUND;

namespace {

using Done = Result<Unit>;

// Room for `more` bytes in `file` without growing it past `bound`: a doubling buffer would
// otherwise reserve up to twice the bound.
void make_room(std::string& file, std::size_t more, std::uint64_t bound) {
  std::size_t needed = file.size() + more;
  if (needed <= file.capacity()) return;
  std::uint64_t doubled = std::max<std::uint64_t>(needed, std::uint64_t{file.capacity()} * 2);
  file.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(doubled, bound)));
}

Result<std::string> receive_file(const Update& update, const DownloadProgress& on_progress,
                                 const DownloadFinished& on_finish) {
  using R = Result<std::string>;
  auto client = make_updater_client(update.options);
  if (!client) return R::failure("the updater cannot be set up: " + client.error());
  auto sent = get(client.value(), update.url, {{"Accept", "application/octet-stream"}});
  if (!sent) return R::failure(sent.error().message);
  HttpResponse& response = sent.value();
  if (response.status < 200 || response.status > 299) {
    close_response(response);
    return R::failure("Download request failed with status: " + std::to_string(response.status));
  }
  auto total = expected_total(response_header(response, "Content-Length"));
  const std::uint64_t bound = update.options.max_file_bytes;
  auto too_large = [&] {
    close_response(response);
    return R::failure("the update file is larger than " + std::to_string(bound) + " bytes");
  };
  if (total && *total > bound) return too_large();

  // The file is read with its bounds: never more than the bound, nor more than the server said
  // it would send.
  std::string file;
  if (total) file.reserve(static_cast<std::size_t>(*total));
  for (;;) {
    auto read = read_body_piece(response);
    if (!read) return R::failure(read.error().message);
    if (read.value().ended) break;
    const std::string& piece = read.value().text;
    if (file.size() + piece.size() > bound) return too_large();
    if (total && file.size() + piece.size() > *total) {
      close_response(response);
      return R::failure("the update file is longer than its Content-Length of " + std::to_string(*total) + " bytes");
    }
    make_room(file, piece.size(), bound);
    file += piece;
    if (on_progress) on_progress(piece.size(), total);
  }
  if (on_finish) on_finish();
  return file;
}

// The key must vouch for the file and for this release: a release's trusted comment names its
// version and platform, so an older signed build or another platform's file is refused.
Done check_signature(const Update& update, const std::string& file) {
  auto public_key = decode_base64(update.config.pubkey);
  if (!public_key) return Done::failure("the update public key is not Base64");
  auto signature = decode_base64(update.signature);
  if (!signature) return Done::failure("the update's signature is not Base64");
  auto comment = verify_minisign(file, *signature, *public_key);
  if (!comment) return Done::failure(comment.error());
  std::string expected = release_trusted_comment(update.version, update.target);
  if (comment.value() != expected)
    return Done::failure("the signature is for \"" + comment.value() + "\", not \"" + expected + "\"");
  return success();
}

}  // namespace

std::string release_trusted_comment(std::string_view version, std::string_view target) {
  return "wendra " + std::string(version) + " " + std::string(target);
}

Done download_update(Backend& backend, const Update& update, const DownloadProgress& on_progress,
                     const DownloadFinished& on_finish) {
  auto file = receive_file(update, on_progress, on_finish);
  if (!file) return Done::failure(file.error());
  Done verified = check_signature(update, file.value());
  if (!verified) {
    // Nothing unverified is kept.
    file.value().clear();
    file.value().shrink_to_fit();
    return Done::failure("Signature verification failed: " + verified.error());
  }
  return install_update(backend, update, file.value());
}

}  // namespace wendra::platform
