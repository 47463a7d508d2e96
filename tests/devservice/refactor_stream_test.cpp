// The rewrite: the stand-in voice and the exact bytes of the stream.
#include "rewrite_voice.hpp"
#include "service_fixture.hpp"

namespace devservice_test {
namespace {

// The expected stream for the org_acme rewrite: glossary swaps, a capital first letter, a full
// stop, then the sign-off after a blank line. It is cut into word chunks and closed by done.
const char* const kAcmeStream =
    "data: {\"chunk\":\"Oi, \"}\n\n"
    "data: {\"chunk\":\"o \"}\n\n"
    "data: {\"chunk\":\"parceiro \"}\n\n"
    "data: {\"chunk\":\"tem \"}\n\n"
    "data: {\"chunk\":\"um \"}\n\n"
    "data: {\"chunk\":\"desafio.\\n\\n\"}\n\n"
    "data: {\"chunk\":\"Com \"}\n\n"
    "data: {\"chunk\":\"carinho, \"}\n\n"
    "data: {\"chunk\":\"Equipe \"}\n\n"
    "data: {\"chunk\":\"Acme\"}\n\n"
    "data: {\"done\":true}\n\n";

using RefactorStreamTest = ServiceTest;

// The body is sent as a raw string, so the request bytes are fixed. The answer is chunked with the
// event-stream content type.
TEST_F(RefactorStreamTest, KnownInputGivesExactBytes) {
  // The body exactly as the native side writes it.
  auto res =
      post("/api/refactor", sign_in(), std::string(R"({"orgId":"org_acme","text":"oi, o cliente tem um problema"})"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/event-stream; charset=utf-8");
  EXPECT_EQ(res->body, kAcmeStream);
}

// Without orgId, only the capital first letter and the final full stop are applied, and no
// sign-off is added.
TEST_F(RefactorStreamTest, WithoutOrganisationNoVoiceIsApplied) {
  const std::string token = sign_in();
  auto res = post("/api/refactor", token, std::string(R"({"text":"o cliente é ótimo"})"));
  EXPECT_EQ(res->body,
            "data: {\"chunk\":\"O \"}\n\ndata: {\"chunk\":\"cliente \"}\n\n"
            "data: {\"chunk\":\"é \"}\n\ndata: {\"chunk\":\"ótimo.\"}\n\ndata: {\"done\":true}\n\n");
  // An empty text gives only the end of the stream.
  EXPECT_EQ(post("/api/refactor", token, std::string(R"({"text":""})"))->body, "data: {\"done\":true}\n\n");
}

// Glossary entries match whole words regardless of case, and a sentence's first letter is
// capitalised. problemas, foi and oito stay as they are, and an accented word still counts as a
// word. A full stop is added only when no ending mark is present, and empty input gives empty
// output with no sign-off.
TEST(RewriteVoice, AppliesGlossaryToWholeWordsAndTheSignOff) {
  devservice::BrandProfile profile;
  profile.glossary = {{"oi", "olá"}, {"problema", "desafio"}};
  profile.sign_off = "Até logo";
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"oi, tudo bem", "Olá, tudo bem.\n\nAté logo"},
                        Case{"Oi! problemas e problema?", "Olá! problemas e desafio?\n\nAté logo"},
                        Case{"foi oito vezes", "Foi oito vezes.\n\nAté logo"},
                        Case{"ação problema", "Ação desafio.\n\nAté logo"}, Case{"", ""}}) {
    EXPECT_EQ(devservice::rewrite_with_voice(c.in, &profile), c.out) << c.in;
  }
}

// Each chunk runs to the end of its run of spaces or newlines, so whitespace stays with the word
// before it and the chunks join back into the input. Empty input gives no chunks.
TEST(RewriteVoice, ChunksEndAfterRunsOfSpaces) {
  EXPECT_EQ(devservice::split_into_chunks("a b\n\nc  "), (std::vector<std::string>{"a ", "b\n\n", "c  "}));
  EXPECT_TRUE(devservice::split_into_chunks("").empty());
}

}  // namespace
}  // namespace devservice_test
