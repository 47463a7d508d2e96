// Downloading an update's file into memory, checking its signature and installing it.
#include <string>

#include "platform/console.hpp"
#include "platform/updater.hpp"
#include "platform/updater/content_length.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/updater_client.hpp"
#ifdef _WIN32
#include "platform/win32/installer_handoff.hpp"
#endif

namespace wendra::platform {

namespace {

using Done = Result<Unit>;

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

  std::string file;
  for (;;) {
    HttpError failure;
    bool ended = false;
    auto piece = read_body_piece(response, &failure, &ended);
    if (!piece) {
      if (!ended) return R::failure(failure.message);
      break;
    }
    file += *piece;
    if (on_progress) on_progress(piece->size(), total);
  }
  if (on_finish) on_finish();
  return file;
}

Done check_signature(const Update& update, const std::string& file) {
  auto public_key = decode_base64(update.config.pubkey);
  if (!public_key) return Done::failure("the update public key is not Base64");
  auto signature = decode_base64(update.signature);
  if (!signature) return Done::failure("the update's signature is not Base64");
  return verify_minisign(file, *signature, *public_key);
}

Done install(const Update& update, const std::string& file) {
#ifdef _WIN32
  (void)update;
  Done handed = win32::hand_off_to_installer(file, win32::update_installer_arguments());
  print_line("Update not installed: " + handed.error());
  return handed;
#else
  auto target = update.options.install_path ? update.options.install_path : running_program_path();
  if (!target) {
    print_line("Update not installed: the program file cannot be found");
    return Done::failure("the program file cannot be found");
  }
  Done replaced = replace_program_file(*target, file);
  if (!replaced) print_line("Update not installed: " + replaced.error());
  return replaced;
#endif
}

}  // namespace

Done download_update(const Update& update, const DownloadProgress& on_progress, const DownloadFinished& on_finish) {
  auto file = receive_file(update, on_progress, on_finish);
  if (!file) return Done::failure(file.error());
  Done verified = check_signature(update, file.value());
  if (!verified) {
    // Nothing unverified is kept.
    file.value().clear();
    file.value().shrink_to_fit();
    return Done::failure("Signature verification failed: " + verified.error());
  }
  return install(update, file.value());
}

}  // namespace wendra::platform
