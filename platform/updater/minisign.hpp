#pragma once
// The minisign signature format checked with libsodium: Ed25519 over the file ("Ed", the legacy
// algorithm) or over its BLAKE2b-512 digest ("ED", pre-hashed), plus the global signature that
// binds the trusted comment to the file's signature.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace wendra::platform {

// Standard Base64 with padding; nullopt when `text` is not exactly that.
std::optional<std::string> decode_base64(std::string_view text);

// Checks `data` against the text of a minisign signature file, with the text of a minisign
// public-key file. Gives the signature's trusted comment, which the key vouches for too; an
// error text says why it does not verify.
Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    std::string_view public_key_file);

}  // namespace wendra::platform
