/*
 * Tests verify_minisign against signatures made by the fixtures' signing helpers, in both
 * pre-hashed and legacy form, and checks that every altered input is refused. Keys and the signed
 * file are made once per suite in a scratch folder shared by all tests. A last test covers
 * decode_base64.
 */
#include <gtest/gtest.h>

#include "platform/updater/minisign.hpp"
#include "tests/updater/updater_fixtures.hpp"

namespace wendra::platform {
namespace {

using namespace updater_testing;

class Minisign : public ::testing::Test {
 protected:
  // Keys are made once for the whole suite; TearDownTestSuite deletes them, and the folder last.
  static void SetUpTestSuite() {
    folder = new ScratchFolder();
    key = new SigningKey(make_signing_key(folder->path, "release"));
    other_key = new SigningKey(make_signing_key(folder->path, "other"));
    write_file(folder->path / "file", "the new program\n\x01\x02");
  }
  static void TearDownTestSuite() {
    delete key;
    delete other_key;
    delete folder;
  }
  // sign_file gives Base64 text, so this yields the signature file itself. value() throws if the
  // text does not decode.
  static std::string text(const std::string& base64_text) { return decode_base64(base64_text).value(); }
  static std::string public_key() { return read_file(key->public_file); }
  static std::string data() { return read_file(folder->path / "file"); }

  static inline ScratchFolder* folder = nullptr;
  static inline SigningKey* key = nullptr;
  static inline SigningKey* other_key = nullptr;
};

TEST_F(Minisign, AcceptsPreHashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    std::string signature = text(sign_file(*key, folder->path / "file", legacy));
    // The second line of the file is the signature line; its first two Base64 characters carry the
    // algorithm tag.
    EXPECT_EQ(signature.substr(signature.find('\n') + 1, 2), legacy ? "RW" : "RU");  // "Ed" / "ED" in Base64
    auto verified = verify_minisign(data(), signature, public_key());
    ASSERT_TRUE(verified.ok()) << verified.error();
    // On success the result is the trusted comment.
    EXPECT_EQ(verified.value(), "wendra test release");  // the trusted comment, vouched for
  }
}

TEST_F(Minisign, RefusesWhatTheKeyDoesNotVouchFor) {
  std::string good = text(sign_file(*key, folder->path / "file"));
  std::string legacy = text(sign_file(*key, folder->path / "file", true));
  std::string by_other_key = text(sign_file(*other_key, folder->path / "file"));

  std::string changed_comment = good;
  // Only the six characters "wendra" are overwritten, so the comment changes but keeps its length.
  changed_comment.replace(changed_comment.find("wendra test release"), 6, "WENDRA");

  // The file's signature of a legacy file claimed as pre-hashed.
  std::string relabelled = legacy;
  // line is where the signature line starts. Its Base64 is decoded, the tag's second byte is
  // changed to 'D', and the re-encoded text is written over the old text at the same length.
  std::size_t line = relabelled.find('\n') + 1;
  std::string raw = decode_base64(relabelled.substr(line, relabelled.find('\n', line) - line)).value();
  raw[1] = 'D';
  std::string encoded = base64(raw);
  relabelled.replace(line, encoded.size(), encoded);

  struct Case {
    const char* what;
    std::string data, signature, public_key;
  };
  const Case cases[] = {
      {"changed file", data() + "x", good, public_key()},
      {"legacy signature, changed file", "x" + data(), legacy, public_key()},
      {"other key", data(), by_other_key, public_key()},
      {"changed trusted comment", data(), changed_comment, public_key()},
      {"algorithm relabelled", data(), relabelled, public_key()},
      {"truncated signature file", data(), good.substr(0, good.size() / 2), public_key()},
      {"empty signature", data(), "", public_key()},
      {"malformed public key", data(), good, "untrusted comment: x\nnot base64\n"},
  };
  // Every case must be refused; a failure names its case.
  for (const Case& c : cases) EXPECT_FALSE(verify_minisign(c.data, c.signature, c.public_key).ok()) << c.what;
}

TEST(Base64, DecodesStandardAlphabetOnly) {
  EXPECT_EQ(decode_base64("aGkh+/+/"), std::optional<std::string>("hi!\xfb\xff\xbf"));
  // URL-safe characters are refused, as is a length that is not a multiple of four, and a trailing
  // newline.
  EXPECT_FALSE(decode_base64("aGkh-_-_").has_value());
  EXPECT_FALSE(decode_base64("aGk").has_value());
  EXPECT_FALSE(decode_base64("aGk=\n").has_value());
}

}  // namespace
}  // namespace wendra::platform
