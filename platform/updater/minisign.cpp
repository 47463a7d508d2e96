/*
 * Checks minisign signatures with libsodium, which is initialised once on first use through
 * sodium_ready. The key file and the signature file are split into lines, their Base64 lines
 * decoded and cut into a two-byte algorithm tag, an eight-byte key id and the key or signature
 * bytes. verify_minisign pairs key and signature by key id and first verifies the file signature,
 * over the data itself or, for the "ED" tag, over its BLAKE2b digest. It then verifies the global
 * signature over the signature bytes followed by the trusted comment, and only after both checks
 * pass does it return that comment.
 */
#include "platform/updater/minisign.hpp"

#include <sodium.h>

#include <array>
#include <vector>

namespace wendra::platform {

namespace {

constexpr std::size_t key_id_size = 8;
constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

struct PublicKey {
  std::string key_id;
  std::string key;  // crypto_sign_PUBLICKEYBYTES
};

struct Signature {
  bool prehashed = false;
  std::string key_id;
  std::string signature;  // crypto_sign_BYTES, over the file or its digest
  std::string trusted_comment;
  std::string global_signature;  // over signature || trusted comment
};

bool sodium_ready() {
  // As a function-local static, sodium_init runs once even across threads, and a failed result
  // stays cached for every later call.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits on '\n' and drops one trailing '\r': "a\r\nb\n" gives ["a", "b"], with no empty line
// after the final newline.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

const unsigned char* bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

Result<PublicKey> read_public_key(std::string_view file) {
  using R = Result<PublicKey>;
  auto lines = lines_of(file);
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix))
    return R::failure("the public key is not a minisign key file");
  auto decoded = decode_base64(lines[1]);
  // A key line decodes to 42 bytes: the "Ed" tag, an 8-byte key id and the 32-byte Ed25519 key.
  if (!decoded || decoded->size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES)
    return R::failure("the public key does not decode to a minisign key");
  // The key's tag is "Ed" whichever algorithm the signature uses.
  if (decoded->compare(0, 2, "Ed") != 0) return R::failure("the public key is not an Ed25519 key");
  return PublicKey{decoded->substr(2, key_id_size), decoded->substr(2 + key_id_size)};
}

Result<Signature> read_signature(std::string_view file) {
  using R = Result<Signature>;
  auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return R::failure("the signature is not a minisign signature file");
  auto decoded = decode_base64(lines[1]);
  // A signature line decodes to 74 bytes: the tag, the key id and a 64-byte Ed25519 signature; the
  // "ED" tag marks a signature over the file's digest.
  if (!decoded || decoded->size() != 2 + key_id_size + crypto_sign_BYTES)
    return R::failure("the signature line does not decode to a minisign signature");
  Signature signature;
  std::string algorithm = decoded->substr(0, 2);
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return R::failure("the signature uses an unknown algorithm");
  }
  signature.key_id = decoded->substr(2, key_id_size);
  signature.signature = decoded->substr(2 + key_id_size);
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return R::failure("the global signature does not decode");
  signature.global_signature = std::move(*global);
  return signature;
}

bool verify_detached(const std::string& signature, const unsigned char* message, std::size_t size,
                     const std::string& key) {
  return crypto_sign_verify_detached(bytes(signature), message, size, bytes(key)) == 0;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Every 4 Base64 characters give at most 3 bytes, plus 3 bytes of slack, so a 56-character key
  // line gets 45 bytes and decodes to 42. No characters are skipped, and end must reach the text's
  // end, so trailing garbage fails.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t size = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(size);
  return out;
}

Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    std::string_view public_key_file) {
  using R = Result<std::string>;
  if (!sodium_ready()) return R::failure("libsodium could not be initialised");
  auto key = read_public_key(public_key_file);
  if (!key) return R::failure(key.error());
  auto signature = read_signature(signature_file);
  if (!signature) return R::failure(signature.error());
  const PublicKey& pk = key.value();
  const Signature& sig = signature.value();
  if (sig.key_id != pk.key_id) return R::failure("the file was signed with another key");

  bool file_ok = false;
  if (sig.prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so the digest is the BLAKE2b-512 that "ED" signatures
    // cover.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    file_ok = verify_detached(sig.signature, digest.data(), digest.size(), pk.key);
  } else {
    file_ok = verify_detached(sig.signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk.key);
  }
  if (!file_ok) return R::failure("the signature does not match the file");

  // The global signature covers the raw signature bytes followed by the comment, so an edited
  // comment fails here even when the file's signature matches.
  std::string signed_comment = sig.signature + sig.trusted_comment;
  if (!verify_detached(sig.global_signature, bytes(signed_comment), signed_comment.size(), pk.key))
    return R::failure("the trusted comment's signature does not match");
  return sig.trusted_comment;
}

}  // namespace wendra::platform
