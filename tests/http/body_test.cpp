// Reading: the response is pulled, line by line, piece by piece or as one JSON value.
#include "tests/http/http_test_helpers.hpp"
#include "tests/support/scripted_server.hpp"

namespace wendra::platform::testing {
namespace {

using test::ScriptedServer;
using test::ScriptStep;

// Encodes bytes as one HTTP/1.1 chunk: hex size, CRLF, data, CRLF. chunk("data: one\n") gives
// "a\r\ndata: one\n\r\n" because the 10 bytes are 0xa in hex.
std::string chunk(const std::string& bytes) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return size + bytes + "\r\n";
}

// A head without Content-Length, so the body ends only at the zero-size chunk "0\r\n\r\n" that the
// scripts send last.
const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(ReadBodyLine, FirstLineIsReadableWhileTheServerHoldsTheRest) {
  // hold() stops the script after the first chunk until release(), so the first line must come
  // back before the rest of the body exists.
  ScriptedServer server({test::read_request(), test::send_bytes(chunked_head + chunk("data: one\n")), test::hold(),
                         test::send_bytes(chunk("data: two\n") + "0\r\n\r\n")});
  HttpClient client = client_with_bound(5s);
  auto sent = post_json(client, server.url("/api/refactor"), "{}");
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  HttpResponse response = sent.value();
  EXPECT_EQ(text_of(read_body_line(response)), "data: one");
  server.release();
  EXPECT_EQ(text_of(read_body_line(response)), "data: two");
  // After the final chunk, the next read reports a clean end and the response records no failure.
  auto last = read_body_line(response);
  EXPECT_TRUE(is_clean_end(last)) << (last ? "a line" : last.error().message);
  EXPECT_EQ(response_failure(response), std::nullopt);
}

TEST(ReadBodyLine, SplitsAtLineFeedsWhereverTheBytesBreak) {
  const std::string long_line(20000, 'x');
  struct Case {
    std::vector<std::string> pieces;  // sent with a short pause between them
    std::vector<std::string> lines;
  };
  // A line feed ends a line, and a single CR just before it is dropped, even when the CR and LF
  // arrive in different pieces. Other CRs stay: x\r\r\n gives x\r, and last\r with no line feed
  // gives last\r. A last line without a line feed is still returned.
  const Case cases[] = {
      {{"a\nb\r\nc"}, {"a", "b", "c"}},
      {{"a\r\n\r\n"}, {"a", ""}},
      {{"\n"}, {""}},
      {{"x\r\r\n"}, {"x\r"}},
      {{"last\r"}, {"last\r"}},
      {{"da", "ta: 1\r", "\nz"}, {"data: 1", "z"}},
      {{long_line + "\nnext\n"}, {long_line, "next"}},
      {{long_line.substr(0, 9000), long_line.substr(9000) + "\r", "\n"}, {long_line}},
  };
  HttpClient client = client_with_bound(5s);
  for (const auto& c : cases) {
    std::string body;
    for (const auto& piece : c.pieces) body += piece;
    // A Content-Length head, so the body ends by its length rather than by a closing chunk.
    std::vector<ScriptStep> script{
        test::read_request(),
        test::send_bytes("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n")};
    for (const auto& piece : c.pieces) {
      script.push_back(test::send_bytes(piece));
      // The pause between pieces spreads them over separate arrivals, so the splitting is tested
      // across the points where the bytes break.
      script.push_back(test::pause_for(20ms));
    }
    ScriptedServer server(script);
    auto sent = post_json(client, server.url("/api/refactor"), "{}");
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    EXPECT_EQ(all_lines(sent.value()), c.lines) << c.pieces.front().substr(0, 20);
  }
}

TEST(ReadBodyLine, ManyLinesArriveCompleteAndInOrder) {
  std::string body;
  std::vector<std::string> expected;
  // 3000 lines of about 100 bytes each, alternating LF and CRLF endings, sent as one chunk of
  // roughly 300 KB.
  for (int i = 0; i < 3000; ++i) {
    expected.push_back("data: {\"chunk\":\"" + std::to_string(i) + std::string(80, 'y') + "\"}");
    body += expected.back() + (i % 2 ? "\r\n" : "\n");
  }
  ScriptedServer server({test::read_request(), test::send_bytes(chunked_head + chunk(body) + "0\r\n\r\n")});
  HttpClient client = client_with_bound(5s);
  auto sent = post_json(client, server.url("/api/refactor"), "{}");
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  EXPECT_EQ(all_lines(sent.value()), expected);
}

TEST(ReadBodyLine, StallMidBodyEndsReadingWithATimeout) {
  // The server pauses 5 s, far longer than the client's 200 ms bound.
  ScriptedServer server({test::read_request(), test::send_bytes(chunked_head + chunk("data: one\n")),
                         test::pause_for(5s), test::send_bytes(chunk("data: two\n") + "0\r\n\r\n")});
  HttpClient client = client_with_bound(200ms);
  auto sent = post_json(client, server.url("/api/refactor"), "{}");
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  HttpResponse response = sent.value();
  EXPECT_EQ(text_of(read_body_line(response)), "data: one");
  auto started = std::chrono::steady_clock::now();
  auto stalled = read_body_line(response);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(stalled.ok());
  EXPECT_TRUE(is_timeout_error(stalled.error())) << stalled.error().message;
  // The stalled read must wait at least the bound and fail well before the server's 5 s pause is
  // over.
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 3s);
  // A timed-out response stays failed: the next read reports the time-out again instead of
  // resuming.
  auto again = read_body_line(response);
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(is_timeout_error(again.error()));
}

TEST(ReadBodyLine, BytesTricklingInKeepTheReadAlive) {
  // Each read waits at most the bound, but a line may take longer than that as a whole.
  std::vector<ScriptStep> script{test::read_request(),
                                 test::send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n")};
  // Seven single bytes 100 ms apart. Each gap is under the 300 ms bound, while the whole line
  // takes about 700 ms.
  for (char c : std::string("abcdef\n")) {
    script.push_back(test::pause_for(100ms));
    script.push_back(test::send_bytes(std::string(1, c)));
  }
  ScriptedServer server(script);
  HttpClient client = client_with_bound(300ms);
  auto sent = post_json(client, server.url("/api/refactor"), "{}");
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  EXPECT_EQ(text_of(read_body_line(sent.value())), "abcdef");
}

TEST(ReadBodyLine, CutConnectionEndsReadingWithAFailure) {
  // Content-Length promises 100 bytes, but the server closes after 17, leaving "partial" with no
  // line feed.
  ScriptedServer server({test::read_request(),
                         test::send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\ndata: one\npartial"),
                         test::close_connection()});
  HttpClient client = client_with_bound(5s);
  auto sent = post_json(client, server.url("/api/refactor"), "{}");
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  std::optional<HttpError> failure;
  // all_lines stops at the failure and stores it in failure; the unended "partial" is not returned
  // as a line.
  EXPECT_EQ(all_lines(sent.value(), &failure), std::vector<std::string>{"data: one"});
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, HttpErrorKind::other);
  EXPECT_FALSE(failure->message.empty());
}

TEST(ReadBodyLine, ALineLongerThanTheBoundFailsWithoutWaitingForTheRest) {
  // A line of exactly max_body_line_bytes passes, with or without a CR before its LF; one byte
  // more fails.
  const std::string longest(max_body_line_bytes, 'x');
  struct Case {
    const char* name;
    std::string sent;  // then the server holds the connection open
    std::optional<std::string> first_line;
  };
  const Case cases[] = {
      {"the longest line", longest + "\n", longest},
      {"the longest line ended by CR LF", longest + "\r\n", longest},
      {"one byte more", longest + "x\n", std::nullopt},
      {"one byte more, its line feed still to come", longest + "xy", std::nullopt},
  };
  HttpClient client = client_with_bound(5s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({test::read_request(), test::send_bytes(chunked_head + chunk(c.sent)), test::hold(),
                           test::send_bytes(chunk("\n") + "0\r\n\r\n")});
    auto sent = post_json(client, server.url("/api/refactor"), "{}");
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    HttpResponse response = sent.value();
    auto line = read_body_line(response);
    if (c.first_line) {
      auto text = text_of(line);
      EXPECT_TRUE(text == c.first_line) << (text ? std::to_string(text->size()) + " bytes" : "no line");
      EXPECT_EQ(response_failure(response), std::nullopt);
    } else {
      ASSERT_FALSE(line.ok());
      // Not a time-out: the reading stopped as soon as the line had passed the bound.
      EXPECT_EQ(line.error().kind, HttpErrorKind::other) << line.error().message;
      ASSERT_TRUE(response_failure(response).has_value());
      // Once the line has failed, later reads on the response fail too.
      EXPECT_FALSE(read_body_line(response).ok());
    }
    // Lets the held script go on so the server can finish.
    server.release();
  }
}

TEST(ReadBodyLine, TheFailureThatEndedTheBodyIsKept) {
  // The same head and first line for both. One connection is cut, the other delivers the whole
  // body, so only the kept failure tells them apart.
  ScriptedServer cut({test::read_request(), test::send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\none\n"),
                      test::close_connection()});
  ScriptedServer whole({test::read_request(), test::send_bytes(reply("one\n"))});
  HttpClient client = client_with_bound(5s);
  auto cut_short = post_json(client, cut.url("/x"), "{}");
  auto complete = post_json(client, whole.url("/x"), "{}");
  ASSERT_TRUE(cut_short.ok() && complete.ok());
  // Both give the same lines; only response_failure differs between them.
  EXPECT_EQ(all_lines(cut_short.value()), std::vector<std::string>{"one"});
  EXPECT_EQ(all_lines(complete.value()), std::vector<std::string>{"one"});
  ASSERT_TRUE(response_failure(cut_short.value()).has_value());
  EXPECT_EQ(response_failure(cut_short.value())->kind, HttpErrorKind::other);
  EXPECT_EQ(response_failure(complete.value()), std::nullopt);
}

TEST(ReadBodyPiece, HandsOutTheBodyInBufferSizedPieces) {
  std::string body;
  // 30000 bytes, enough for more than three pieces at the 8192-byte limit checked below.
  for (int i = 0; i < 30000; ++i) body += static_cast<char>('a' + i % 26);
  ScriptedServer server({test::read_request(), test::send_bytes(reply(body))});
  HttpClient client = client_with_bound(5s);
  auto sent = get(client, server.url("/file"));
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  std::string joined;
  bool ended = false;
  // Capped at 1000 reads so a reader that never reports the end fails the test instead of looping.
  for (int i = 0; i < 1000 && !ended; ++i) {
    auto piece = read_body_piece(sent.value());
    ASSERT_TRUE(piece.ok()) << piece.error().message;
    ended = piece.value().ended;
    EXPECT_LE(piece.value().text.size(), 8192u);
    // The end arrives as a piece of its own with empty text.
    EXPECT_TRUE(!ended || piece.value().text.empty());
    joined += piece.value().text;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(joined, body);
}

TEST(ReadBodyPiece, ACutBodyFailsAndDoesNotEnd) {
  ScriptedServer server({test::read_request(),
                         test::send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"),
                         test::close_connection()});
  HttpClient client = client_with_bound(5s);
  auto sent = get(client, server.url("/file"));
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  std::string joined;
  for (int i = 0; i < 100; ++i) {
    auto piece = read_body_piece(sent.value());
    if (!piece) {
      EXPECT_EQ(piece.error().kind, HttpErrorKind::other);
      EXPECT_FALSE(piece.error().message.empty());
      break;
    }
    ASSERT_FALSE(piece.value().ended) << "a body cut short ended cleanly";
    joined += piece.value().text;
  }
  EXPECT_EQ(joined, "partial");
  // Once the body has failed, a further read still fails.
  EXPECT_FALSE(read_body_piece(sent.value()).ok());
}

TEST(ReadJsonBody, ParsesTheWholeBodyOrNothing) {
  struct Case {
    std::string body;
    std::optional<Json> value;
  };
  // Whitespace around a single value is accepted. An empty body, text after the value, or a body
  // that is not JSON fails with kind other.
  const Case cases[] = {
      {" {\"text\":\"olá\",\"n\":[1,2]}\n", Json{{"text", "olá"}, {"n", {1, 2}}}},
      {"", std::nullopt},
      {"{\"text\":\"a\"} trailing", std::nullopt},
      {"<html>error</html>", std::nullopt},
  };
  HttpClient client = client_with_bound(5s);
  for (const auto& c : cases) {
    ScriptedServer server({test::read_request(), test::send_bytes(reply(c.body))});
    auto sent = post_json(client, server.url("/api/commands/1/use"), "{}");
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    auto value = read_json_body(sent.value());
    ASSERT_EQ(value.ok(), c.value.has_value()) << c.body;
    if (value) {
      EXPECT_EQ(value.value(), *c.value) << c.body;
    } else {
      EXPECT_EQ(value.error().kind, HttpErrorKind::other) << c.body;
      EXPECT_FALSE(value.error().message.empty()) << c.body;
    }
  }
}

TEST(ReadJsonBody, ABodyLargerThanTheBoundIsRefusedWithoutWaitingForTheRest) {
  // A JSON string literal of exactly size bytes, quotes included: string_of(10) is a quote, eight
  // a's and a quote.
  auto string_of = [](std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; };
  struct Case {
    const char* name;
    std::size_t bound;
    std::string body;  // sent chunked; the server then holds the connection open
    bool parses;
  };
  const Case cases[] = {
      {"at the default bound", max_json_body_bytes, string_of(max_json_body_bytes), true},
      {"one byte past the default bound", max_json_body_bytes, string_of(max_json_body_bytes + 1), false},
      {"at a bound of ten", 10, string_of(10), true},
      {"past a bound of ten", 10, string_of(11), false},
  };
  HttpClient client = client_with_bound(5s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptStep> script = {test::read_request(), test::send_bytes(chunked_head + chunk(c.body))};
    // Only bodies that should parse get the closing chunk. The others must fail while the server
    // holds the connection open with no end sent.
    if (c.parses) script.push_back(test::send_bytes("0\r\n\r\n"));
    script.push_back(test::hold());
    ScriptedServer server(script);
    auto sent = post_json(client, server.url("/api/commands/1/use"), "{}");
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    // The default bound goes through the one-argument call; the other bounds are passed
    // explicitly.
    auto value = c.bound == max_json_body_bytes ? read_json_body(sent.value()) : read_json_body(sent.value(), c.bound);
    ASSERT_EQ(value.ok(), c.parses);
    if (!c.parses) {
      // The message names the bound, e.g. "a body longer than 10 bytes" in the bound-of-ten case.
      EXPECT_EQ(value.error().message, "a body longer than " + std::to_string(c.bound) + " bytes");
      ASSERT_TRUE(response_failure(sent.value()).has_value());
      EXPECT_EQ(response_failure(sent.value())->kind, HttpErrorKind::other);  // not a time-out
    }
    server.release();
  }
}

TEST(CloseResponse, DropsTheRestOfTheBody) {
  ScriptedServer server({test::read_request(), test::send_bytes(chunked_head + chunk("one\n")), test::hold(),
                         test::send_bytes(chunk("two\n") + "0\r\n\r\n")});
  HttpClient client = client_with_bound(5s);
  auto sent = post_json(client, server.url("/api/refactor"), "{}");
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  // copy is a second handle on the same response. Closing through sent.value() must make reads
  // through copy fail, so both handles share the response's state.
  HttpResponse copy = sent.value();
  EXPECT_EQ(text_of(read_body_line(copy)), "one");
  close_response(sent.value());
  auto after = read_body_line(copy);
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error().kind, HttpErrorKind::other);
  // Lets the held script finish so the server can end.
  server.release();
}

}  // namespace
}  // namespace wendra::platform::testing
