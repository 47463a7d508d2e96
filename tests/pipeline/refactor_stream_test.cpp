/*
 * Checks the rewrite path: a plain-text capture posts to /api/refactor and its streamed answer is
 * read line by line. Each qualifying "data: " line holds one JSON object whose string `chunk`,
 * `done: true` and string `error` drive refactor-reset, refactor-chunk (carrying the text so far),
 * refactor-done and refactor-error events. The builders reset, chunk, done and error produce the
 * [name, payload] pairs that events_json renders, so every test compares the whole emitted
 * sequence. RefactorStreamTest::rewrite sets the address, captures and settles; bounds on line
 * length, result size and stalls, and failed sends, are checked through their user-facing
 * messages.
 */
#include <string>
#include <vector>

#include "pipeline/refactor_stream_line.hpp"
#include "pipeline_fixture.hpp"

namespace wendra::test {
namespace {

using namespace std::chrono_literals;

// Three messages: empty_result when the stream ends with no text, no_connection for a refused or
// stalled connection, and send_failed for other send or read failures.
const std::string empty_result = "Resposta vazia. Tente novamente.";
const std::string no_connection = "Sem conexão com o servidor. Verifique sua internet.";
const std::string send_failed = "Erro ao conectar com o servidor. Tente novamente.";

Json reset() { return Json::array({"refactor-reset", nullptr}); }
Json chunk(const std::string& text) { return Json::array({"refactor-chunk", text}); }
// The done payload pairs the captured text with the full accumulated result, so overlapping
// streams can be told apart.
Json done(const std::string& original, const std::string& refactored) {
  return Json::array({"refactor-done", Json{{"original", original}, {"refactored", refactored}}});
}
Json error(const std::string& message) { return Json::array({"refactor-error", message}); }

// Builds `arrays` nested empty arrays, for example nested(3) gives "[[[]]]"; used inside an
// object, it adds one level of depth.
std::string nested(int arrays) { return std::string(arrays, '[') + std::string(arrays, ']'); }

using Events = std::vector<Json>;

class RefactorStreamTest : public PipelineTest {
 protected:
  // A capture of `text` streamed from `server`; returns the events once everything has ended.
  std::vector<Json> rewrite(const std::string& api_url, const std::string& text = "source") {
    set_cell<ApiUrlState>(api_url);
    capture(text);
    // Settling before reading the events ensures the stream has ended and every event has been
    // emitted.
    EXPECT_TRUE(backend->settle());
    return events_json(backend->emitted());
  }
};

TEST_F(RefactorStreamTest, TurnsEveryKindOfBodyIntoItsEvents) {
  using namespace std::string_literals;
  // 20000 bytes in one line is longer than the read buffer, so a line must be assembled across
  // several reads.
  const std::string long_piece(20000, 'x');
  auto done_line = [](const std::string& text) { return "data: {\"chunk\":\"" + text + "\",\"done\":true}\n"; };
  struct Row {
    const char* name;
    std::vector<ScriptStep> answer;
    std::vector<Json> events;
  };
  // The streamed head has no length and closes the connection, so the body ends when the server
  // closes.
  auto stream = [](const std::string& body, int status = 200) {
    return std::vector<ScriptStep>{send_bytes(streamed_head(status) + body)};
  };
  // Rules these rows pin down: done beats error, and nothing after done or error counts. An empty
  // chunk re-emits the unchanged text, and non-string or non-true values are ignored. An end
  // without done finishes as done when text exists, but as empty_result when none does. An error
  // status with data lines is still read. Lines need the exact "data: " prefix and one valid UTF-8
  // JSON object, with no NUL or byte-order mark. A depth of 128 is accepted but 129 is not.
  const std::vector<Row> rows = {
      {"chunks then done",
       stream("data: {\"chunk\":\"Hel\"}\ndata: {\"chunk\":\"lo\"}\ndata: {\"done\":true}\n"),
       {reset(), chunk("Hel"), chunk("Hello"), done("source", "Hello")}},
      {"carriage return and line feed",
       stream("data: {\"chunk\":\"Hel\"}\r\ndata: {\"chunk\":\"lo\"}\r\ndata: {\"done\":true}\r\n"),
       {reset(), chunk("Hel"), chunk("Hello"), done("source", "Hello")}},
      {"chunk and done on one line",
       stream("data: {\"chunk\":\"Hi\",\"done\":true}\ndata: {\"chunk\":\" never\"}\n"),
       {reset(), chunk("Hi"), done("source", "Hi")}},
      {"done wins over error",
       stream("data: {\"chunk\":\"A\"}\ndata: {\"done\":true,\"error\":\"bad\"}\n"),
       {reset(), chunk("A"), done("source", "A")}},
      {"chunk then error on one line",
       stream("data: {\"chunk\":\"A\",\"error\":\"boom\"}\ndata: {\"chunk\":\"B\"}\n"),
       {reset(), chunk("A"), error("boom")}},
      {"error drops the text so far",
       stream("data: {\"chunk\":\"A\"}\ndata: {\"error\":\"falhou\"}\n"),
       {reset(), chunk("A"), error("falhou")}},
      {"empty error text", stream("data: {\"error\":\"\"}\n"), {reset(), error("")}},
      {"empty chunk",
       stream("data: {\"chunk\":\"A\"}\ndata: {\"chunk\":\"\"}\ndata: {\"done\":true}\n"),
       {reset(), chunk("A"), chunk("A"), done("source", "A")}},
      {"values that do not count",
       stream("data: {\"chunk\":\"A\"}\ndata: {\"done\":false}\ndata: {\"done\":\"true\"}\n"
              "data: {\"error\":{\"message\":\"x\"}}\ndata: {\"error\":5}\ndata: {\"chunk\":7}\n"
              "data: {\"chunk\":\"B\",\"other\":1}\n"),
       {reset(), chunk("A"), chunk("AB"), done("source", "AB")}},
      {"end of body without done",
       stream("data: {\"chunk\":\"A\"}\ndata: {\"chunk\":\"B\"}\n"),
       {reset(), chunk("A"), chunk("AB"), done("source", "AB")}},
      {"last line without line feed",
       stream("data: {\"chunk\":\"A\"}\ndata: {\"chunk\":\"B\"}"),
       {reset(), chunk("A"), chunk("AB"), done("source", "AB")}},
      {"done before any chunk",
       stream("data: {\"done\":true}\ndata: {\"chunk\":\"late\"}\n"),
       {reset(), error(empty_result)}},
      {"error status with a page", stream("<html>Internal error</html>\n", 500), {reset(), error(empty_result)}},
      {"error status with data lines",
       stream("data: {\"chunk\":\"ok\"}\n", 503),
       {reset(), chunk("ok"), done("source", "ok")}},
      {"empty body", stream(""), {reset(), error(empty_result)}},
      {"lines that do not qualify",
       stream("data:{\"chunk\":\"no space\"}\nData: {\"chunk\":\"capital\"}\n data: {\"chunk\":\"indent\"}\n"
              "\nevent: message\n: comment\ndata: {\"chunk\":\"A\"}\n"),
       {reset(), chunk("A"), done("source", "A")}},
      {"invalid UTF-8 lines",
       stream("data: {\"chunk\":\"\xFF\"}\ndata: {\"chunk\":\"ok\"}\n\xC3\n"),
       {reset(), chunk("ok"), done("source", "ok")}},
      {"one JSON value with white space around it",
       stream("data:   {\"chunk\":\"A\"} \t\ndata: {\"chunk\":\"B\"} x\ndata: {\"chunk\":\"C\"}{\"chunk\":\"D\"}\n"),
       {reset(), chunk("A"), done("source", "A")}},
      {"lines are never joined",
       stream("data: {\"chunk\":\ndata: \"A\"}\ndata: \"B\"\ndata: [\"C\"]\n"),
       {reset(), error(empty_result)}},
      {"nesting limit",
       stream("data: {\"chunk\":\"128\",\"n\":" + nested(127) + "}\ndata: {\"chunk\":\"129\",\"n\":" + nested(128) +
              "}\n"),
       {reset(), chunk("128"), done("source", "128")}},
      {"a line longer than the read buffer",
       stream("data: {\"chunk\":\"" + long_piece + "\"}\n"),
       {reset(), chunk(long_piece), done("source", long_piece)}},
      {"text outside ASCII",
       stream("data: {\"chunk\":\"ol\u00E1 \U0001F600\"}\n"),
       {reset(), chunk("ol\u00E1 \U0001F600"), done("source", "ol\u00E1 \U0001F600")}},
      {"body cut short",
       {send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\ndata: {\"chunk\":\"A\"}\n"), close_connection()},
       {reset(), chunk("A"), error(send_failed)}},
      {"chunked body cut short",
       {send_bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n14\r\ndata: {\"chunk\":\"A\"}\n\r\n"),
        close_connection()},
       {reset(), chunk("A"), error(send_failed)}},
      {"cut short after done",
       {send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + done_line("A")), close_connection()},
       {reset(), chunk("A"), done("source", "A")}},
      {"cut short after error",
       {send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\ndata: {\"error\":\"falhou\"}\n"),
        close_connection()},
       {reset(), error("falhou")}},
      {"text after a NUL byte",
       stream("data: {\"chunk\":\"A\"}\0{\"chunk\":\"B\"}\ndata: {\"chunk\":\"C\"}\0\ndata: {\"chunk\":\"D\"}\n"s),
       {reset(), chunk("D"), done("source", "D")}},
      {"a byte-order mark before the value",
       stream("data: \xEF\xBB\xBF{\"chunk\":\"A\"}\ndata: {\"chunk\":\"B\"}\n"),
       {reset(), chunk("B"), done("source", "B")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The script starts by reading the request, so the scripted answer follows the POST.
    std::vector<ScriptStep> script = {read_request()};
    script.insert(script.end(), row.answer.begin(), row.answer.end());
    ScriptedServer server(script);
    PipelineTest::SetUp();  // a fresh application per row
    // The captured text defaults to "source", which is why every done payload carries "source" as
    // the original.
    EXPECT_EQ(rewrite(server.url("")), row.events);
  }
}

// Texts longer than a screen line are shown by their size, so a failure stays readable.
Json shortened(const Json& value) {
  // Strings over 80 bytes are replaced by their size, so a 1 MiB chunk compares as "<1048576
  // bytes>" and equal texts still compare equal.
  if (value.is_string() && value.get_ref<const std::string&>().size() > 80)
    return "<" + std::to_string(value.get_ref<const std::string&>().size()) + " bytes>";
  // Numbers, null and booleans are kept as they are; arrays and objects are copied and shortened
  // item by item.
  if (!value.is_structured()) return value;
  Json copy = value;
  for (auto& item : copy) item = shortened(item);
  return copy;
}

TEST_F(RefactorStreamTest, ALineLongerThanTheBoundEndsTheStreamWithAnError) {
  // A line of max_body_line_bytes of payload plus its "data: " wrapper exceeds the line bound;
  // chunk "A", already emitted, stays, and the done line after it is never reached.
  const std::string too_long(platform::max_body_line_bytes, 'x');
  ScriptedServer server({read_request(), send_bytes(streamed_head() + "data: {\"chunk\":\"A\"}\n"),
                         send_bytes("data: {\"chunk\":\"" + too_long + "\"}\ndata: {\"done\":true}\n")});
  EXPECT_EQ(shortened(rewrite(server.url(""))), shortened(Events({reset(), chunk("A"), error(send_failed)})));
}

TEST_F(RefactorStreamTest, AResultLongerThanTheBoundEndsTheStreamWithAnErrorAndNothingToAccept) {
  // Lines of 1 MiB each, all under the line bound: eight of them fill the result to the bound.
  const std::size_t piece_bytes = 1024 * 1024;
  // The bound must be a whole number of 1 MiB pieces, or pieces_in_bound would round down and the
  // "exact" row would not reach the bound.
  static_assert(max_result_bytes % (1024 * 1024) == 0);
  const std::size_t pieces_in_bound = max_result_bytes / piece_bytes;
  const std::string piece(piece_bytes, 'a');
  const std::string line = "data: {\"chunk\":\"" + piece + "\"}\n";
  struct Row {
    const char* name;
    std::size_t lines;
    bool fits;
  };
  // Twelve lines overshoot the bound; the expected events stop at pieces_in_bound chunks, so the
  // chunk that would cross the bound is never emitted.
  for (const Row& row : {Row{"the bound exactly", pieces_in_bound, true}, Row{"past the bound", 12, false}}) {
    SCOPED_TRACE(row.name);
    std::vector<ScriptStep> script = {read_request(), send_bytes(streamed_head())};
    for (std::size_t i = 0; i < row.lines; ++i) script.push_back(send_bytes(line));
    script.push_back(send_bytes("data: {\"done\":true}\n"));
    ScriptedServer server(script);
    PipelineTest::SetUp();
    Events expected = {reset()};
    std::string so_far;
    // Each expected chunk carries the text accumulated so far, growing by one piece per line.
    for (std::size_t i = 0; i < std::min(row.lines, pieces_in_bound); ++i) expected.push_back(chunk(so_far += piece));
    // A result that only reaches the bound still ends in done with the whole text; one past it
    // ends in send_failed, with nothing to accept.
    expected.push_back(row.fits ? done("source", so_far) : error(send_failed));
    EXPECT_EQ(shortened(rewrite(server.url(""))), shortened(expected));
  }
}

TEST_F(RefactorStreamTest, AStallLongerThanTheBoundEndsTheStreamWithoutConnection) {
  // The 5 s pause is far beyond test_client_bound (400 ms), so the read times out after chunk "A"
  // and reports no_connection.
  ScriptedServer server({read_request(), send_bytes(streamed_head() + "data: {\"chunk\":\"A\"}\n"), pause_for(5s),
                         send_bytes("data: {\"chunk\":\"B\"}\n")});
  EXPECT_EQ(rewrite(server.url("")), Events({reset(), chunk("A"), error(no_connection)}));
}

TEST_F(RefactorStreamTest, SendFailuresGiveTheirTwoMessages) {
  // A server that reads the request and never answers provides the "no head within the bound"
  // case.
  ScriptedServer no_head({read_request(), hold()});
  struct Row {
    const char* name;
    std::string api_url;
    std::optional<std::string> token;
    std::string message;
  };
  // Refused and silent servers give no_connection; an address with a space and an out-of-range
  // port, or a token containing CR LF, gives send_failed.
  const std::vector<Row> rows = {
      {"connection refused", refused_url(), std::nullopt, no_connection},
      {"no head within the bound", no_head.url(""), std::nullopt, no_connection},
      {"address that does not parse", "http://exa mple.com:99999", std::nullopt, send_failed},
      {"token that cannot be a header value", no_head.url(""), "abc\r\nX-Evil: 1", send_failed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PipelineTest::SetUp();
    set_cell<TokenState>(row.token);
    EXPECT_EQ(rewrite(row.api_url), Events({reset(), error(row.message)}));
  }
  // Only the "no head" row reached the server: the token row failed while building the request,
  // before any connection was opened.
  EXPECT_EQ(no_head.connections(), 1u);  // the bad token never went out
}

TEST_F(RefactorStreamTest, TwoOverlappingStreamsEachKeepTheirOrder) {
  ScriptedServer first({read_request(), send_bytes(streamed_head() + "data: {\"chunk\":\"A1\"}\n"), hold(),
                        send_bytes("data: {\"chunk\":\"A2\"}\n")});
  ScriptedServer second({read_request(), send_bytes(streamed_head() + "data: {\"chunk\":\"B1\"}\n"),
                         send_bytes("data: {\"chunk\":\"B2\"}\ndata: {\"done\":true}\n")});
  auto emitted = [&](const Json& event) {
    // The event is captured by value because the returned predicate is called by drain_until after
    // this lambda has returned.
    return [&, event] {
      auto all = events_json(backend->emitted());
      return std::find(all.begin(), all.end(), event) != all.end();
    };
  };
  set_cell<ApiUrlState>(first.url(""));
  capture("first");
  // Waiting for A1 ensures the first stream is running and held before the second capture starts.
  ASSERT_TRUE(drain_until(emitted(chunk("A1"))));
  set_cell<ApiUrlState>(second.url(""));
  capture("second");
  // The second stream runs to completion while the first is still held, so both are in flight
  // together.
  ASSERT_TRUE(drain_until(emitted(done("second", "B1B2"))));
  first.release();
  ASSERT_TRUE(backend->settle());

  // Each stream keeps its own accumulated text and original: the first resumes with "A1A2" after
  // the second's done, not mixed with "B".
  EXPECT_EQ(events_json(backend->emitted()), Events({reset(), chunk("A1"), reset(), chunk("B1"), chunk("B1B2"),
                                                     done("second", "B1B2"), chunk("A1A2"), done("first", "A1A2")}));
}

TEST_F(RefactorStreamTest, TheRequestOnTheWire) {
  ScriptedServer server({read_request(), send_bytes(streamed_head() + "data: {\"done\":true}\n")});
  struct Row {
    const char* name;
    std::string base;
    std::optional<std::string> org;
    std::optional<std::string> token;
    std::string text;
    std::string line;
    std::string body;
  };
  // orgId is sent whenever it is set, even empty, and comes before text. Quotes in the text are
  // escaped, and a base ending in "/" yields "//api".
  const std::vector<Row> rows = {
      {"organisation and token", server.url(""), "org-1", "tok-9", "ol\u00E1 \"mundo\"", "POST /api/refactor HTTP/1.1",
       "{\"orgId\":\"org-1\",\"text\":\"ol\u00E1 \\\"mundo\\\"\"}"},
      {"neither", server.url(""), std::nullopt, std::nullopt, "x", "POST /api/refactor HTTP/1.1", "{\"text\":\"x\"}"},
      {"empty organisation and text", server.url(""), "", std::nullopt, "", "POST /api/refactor HTTP/1.1",
       "{\"orgId\":\"\",\"text\":\"\"}"},
      {"base address ending in a slash", server.url("/"), std::nullopt, "t", "a", "POST //api/refactor HTTP/1.1",
       "{\"text\":\"a\"}"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    PipelineTest::SetUp();
    set_cell<OrgState>(row.org);
    set_cell<TokenState>(row.token);
    rewrite(row.base, row.text);
    ASSERT_EQ(server.requests().size(), i + 1);
    const std::string request = server.requests()[i];
    EXPECT_EQ(request_line(request), row.line);
    EXPECT_EQ(body_of(request), row.body);
    EXPECT_TRUE(has_header(request, "Content-Type: application/json"));
    // The header is checked both ways: present with the exact bearer value when a token is set,
    // and no Authorization header at all when none is.
    EXPECT_EQ(has_header(request, "Authorization: Bearer " + row.token.value_or("")), row.token.has_value());
    EXPECT_EQ(request.find("Authorization") != std::string::npos, row.token.has_value());
  }
}

}  // namespace
}  // namespace wendra::test
