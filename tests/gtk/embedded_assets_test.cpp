// The build step's table: every file under "/" + its path, compressed, with its type, and the
// script digest in the 53-character form.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/embedded_assets.hpp"

namespace wendra {

namespace {
// Reads a page fixture as raw bytes; a file that cannot be opened reads as an empty string.
std::string fixture(const std::string& path) {
  std::ifstream file(std::string(WENDRA_TEST_PAGE_DIR) + path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(EmbeddedAssets, EveryFileDecompressesToItsBytes) {
  const auto& table = embedded_asset_table();
  std::vector<std::string> paths;
  for (const auto& [path, asset] : table.files) paths.push_back(path);
  // Compared in the table's iteration order, which is sorted by path.
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/page.css", "/assets/page.js", "/index.html"}));
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::read_asset(table, path), fixture(path));
    // A compressed copy may exceed the original by less than 16 bytes, which allows for overhead
    // on files that do not shrink.
    EXPECT_LT(table.files.at(path).compressed_size, table.files.at(path).size + 16);
  }
  EXPECT_STREQ(table.files.at("/index.html").mime_type, "text/html");
  EXPECT_STREQ(table.files.at("/assets/page.js").mime_type, "text/javascript");
  EXPECT_STREQ(table.files.at("/assets/page.css").mime_type, "text/css");
  // A path that is not in the table gives no value rather than empty bytes.
  EXPECT_FALSE(platform::read_asset(table, "/missing.js").has_value());
}

TEST(EmbeddedAssets, ScriptDigestIsTheBundlesSha256) {
  std::string script = fixture("/assets/page.js");
  unsigned char hash[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), hash);
  unsigned char encoded[64];
  // The base64 form of the 32-byte digest is 44 characters, so "'sha256-" (8) plus 44 plus the
  // closing quote (1) gives the 53 checked below.
  int length = EVP_EncodeBlock(encoded, hash, SHA256_DIGEST_LENGTH);
  auto digests = embedded_script_digests();
  ASSERT_EQ(digests.size(), 1u);
  EXPECT_EQ(digests[0], "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'");
  EXPECT_EQ(digests[0].size(), 53u);
}

}  // namespace wendra
