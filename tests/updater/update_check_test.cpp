// The start-up update check end to end: a real HTTPS feed and file server on the loopback
// address, files signed by the minisign tool, the check run against the in-memory backend, and
// a program file of the test's own in place of the running program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/update_check.hpp"
#include "platform/headless/headless_backend.hpp"
#include "platform/http.hpp"
#include "platform/updater.hpp"
#include "platform/updater/minisign.hpp"
#include "tests/updater/updater_fixtures.hpp"

namespace wendra {
namespace {

using namespace updater_testing;
using platform::HeadlessBackend;

// The program content before each test; matching it proves nothing was installed.
const std::string old_program = "#!/bin/sh\necho old\n";

// The new program spans many body pieces.
std::string new_program() {
  // Filler lines are appended until the content reaches 100000 bytes. It then arrives in many
  // pieces, and the chunked answers split it into many chunks.
  std::string content = "#!/bin/sh\necho new\n";
  for (int i = 0; content.size() < 100'000; ++i) content += "# filler line " + std::to_string(i) + "\n";
  return content;
}

class UpdateCheck : public ::testing::Test {
 protected:
  // Certificates, both keys and the signed files are made once and shared by every test in the
  // suite.
  static void SetUpTestSuite() {
    shared = new ScratchFolder();
    certificates = new Certificates(make_certificates(shared->path));
    key = new SigningKey(make_signing_key(shared->path, "release"));
    other_key = new SigningKey(make_signing_key(shared->path, "other"));
    write_file(shared->path / "wendra-0.2.0", new_program());
    write_file(shared->path / "something-else", "not the release\n");
  }
  static void TearDownTestSuite() {
    delete key;
    delete other_key;
    delete certificates;
    delete shared;
  }

  // Loops call SetUp again for each case. A fresh backend and server replace the old ones, the
  // program file in the same folder is rewritten with the old content, and the default file answer
  // is installed on the new server.
  void SetUp() override {
    backend = std::make_shared<platform::HeadlessBackend>();
    server = std::make_unique<HttpsServer>(*certificates);
    program = folder.path / "wendra";
    write_file(program, old_program);
    // The executable mode is set so tests can check that a replacement keeps it.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    options.ca_file = certificates->ca_file.string();
    options.install_path = program.string();
    serve_file([](httplib::Response& response) { response.set_content(new_program(), "application/octet-stream"); });
  }
  // Dropping the server stops it before the next test makes another.
  void TearDown() override { server.reset(); }

  // The feed offers `version` with the file at /files/wendra and `signature`.
  void serve_feed(const std::string& version, const std::string& signature) {
    // A second platform entry points at a file that is never served; only the current target's
    // entry can lead to a working download.
    Json manifest = {
        {"version", version},
        {"notes", "Faster rewrites"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{platform::current_target(), {{"url", server->address("/files/wendra")}, {"signature", signature}}},
          {"windows-x86_64", {{"url", server->address("/files/wendra.msi")}, {"signature", signature}}}}}};
    std::string body = manifest.dump();
    // The body is captured by value so the handler can use it after this call returns.
    server->server.Get("/latest.json", [body](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "application/json");
    });
  }
  // How the file address answers; the signed new program unless a test says otherwise.
  void serve_file(std::function<void(httplib::Response&)> answer) {
    file_answer = std::move(answer);
    // The route calls through file_answer, so a test changes the answer by assigning file_answer
    // alone, without registering the route again.
    server->server.Get("/files/wendra",
                       [this](const httplib::Request&, httplib::Response& response) { file_answer(response); });
  }
  // The release signing script's signature of the new program as 0.2.0 for this platform.
  std::string good_signature(bool legacy = false) {
    // For the legacy form the release trusted comment is passed by hand; sign_release makes the
    // pre-hashed form with it.
    if (legacy)  // the script signs pre-hashed only
      return sign_file(*key, shared->path / "wendra-0.2.0", true,
                       platform::release_trusted_comment("0.2.0", platform::current_target()));
    return sign_release(*key, shared->path / "wendra-0.2.0", "0.2.0", platform::current_target());
  }

  // The app runs as version 0.1.0 and gets the feed and the public key through the updater plugin
  // settings.
  platform::AppHandle app(const std::string& feed) {
    auto context = std::make_shared<platform::AppContext>();
    context->package.version = platform::SemanticVersion{0, 1, 0, "", ""};
    context->plugin_config["updater"] = Json{{"endpoints", Json::array({feed})}, {"pubkey", key->public_base64()}};
    return platform::AppHandle{backend, nullptr, context};
  }
  // The same key as app(), but with the fixed feed, for calling find_update directly.
  platform::UpdaterConfig feed_config() {
    return platform::UpdaterConfig{{server->address("/latest.json")}, key->public_base64()};
  }
  void check(const std::string& feed) { check_for_update_with(app(feed), options); }

  std::size_t downloads() {
    std::size_t count = 0;
    // Counts requests whose path begins with "/files/", the file downloads.
    for (const auto& seen : server->requests()) count += seen.path.rfind("/files/", 0) == 0;
    return count;
  }
  // A single folder entry means no temporary file was left beside the program.
  void expect_program_untouched() {
    EXPECT_TRUE(read_file(program) == old_program);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    EXPECT_FALSE(backend->restart_requested());
  }

  static inline ScratchFolder* shared = nullptr;
  static inline Certificates* certificates = nullptr;
  static inline SigningKey* key = nullptr;
  static inline SigningKey* other_key = nullptr;

  ScratchFolder folder;
  fs::path program;
  std::shared_ptr<HeadlessBackend> backend;
  std::unique_ptr<HttpsServer> server;
  platform::UpdaterOptions options;
  std::function<void(httplib::Response&)> file_answer;
};

TEST_F(UpdateCheck, NoNewerReleasePrintsAndDownloadsNothing) {
  // None of these is newer than 0.1.0: equal, lower, a pre-release of 0.1.0, and 0.1.0 with build
  // metadata.
  for (const char* version : {"0.1.0", "0.0.9", "0.1.0-rc.1", "0.1.0+rebuild"}) {
    SetUp();
    serve_feed(version, good_signature());
    check(server->address("/latest.json"));
    EXPECT_TRUE(backend->printed().empty()) << version;
    // One request: the feed only.
    EXPECT_EQ(server->requests().size(), 1u) << version;  // the feed only
    EXPECT_EQ(downloads(), 0u) << version;
    expect_program_untouched();
  }
}

TEST_F(UpdateCheck, FeedThatCannotBeReachedOrReadEndsSilently) {
  serve_feed("0.2.0", good_signature());
  server->server.Get("/broken.json", [](const httplib::Request&, httplib::Response& response) {
    // A JSON body cut off in the middle.
    response.set_content("{\"version\": \"0.2.0\", \"platforms\": ", "application/json");
  });
  server->server.Get("/failing.json", [](const httplib::Request&, httplib::Response& response) {
    // Valid JSON, but with status 500.
    response.status = 500;
    response.set_content("{\"version\":\"0.2.0\"}", "application/json");
  });
  server->server.Get("/other-platform.json", [](const httplib::Request&, httplib::Response& response) {
    // An entry only for a platform the tests never run on.
    response.set_content(R"({"version":"0.2.0","platforms":{"plan9-mips":{"url":"https://x/","signature":"x"}}})",
                         "application/json");
  });
  const std::string port = std::to_string(server->port);
  const std::string feeds[] = {
      "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json",  // nothing listens
      server->address("/missing.json"),                                       // 404
      server->address("/failing.json"),
      server->address("/broken.json"),
      server->address("/other-platform.json"),
      "http://127.0.0.1:" + port + "/latest.json",  // plain HTTP is refused
  };
  // Unreachable, 404, 500, malformed, no entry for this platform, plain HTTP: each ends without
  // printing anything.
  for (const std::string& feed : feeds) {
    check(feed);
    EXPECT_TRUE(backend->printed().empty()) << feed;
  }
  // Without the test authority the server's certificate is not trusted.
  options.ca_file.reset();
  check(server->address("/latest.json"));
  EXPECT_TRUE(backend->printed().empty());
  EXPECT_EQ(downloads(), 0u);
  expect_program_untouched();
}

TEST_F(UpdateCheck, NewerReleaseWhoseFileIsMissingOnlyPrintsTheLine) {
  serve_feed("0.2.0", good_signature());
  file_answer = [](httplib::Response& response) {
    response.status = 404;
    response.set_content("Not Found", "text/plain");
  };
  check(server->address("/latest.json"));
  // The line is printed before the download; a failed download adds nothing to it.
  EXPECT_EQ(backend->printed(), std::vector<std::string>{"Update available: 0.2.0"});
  EXPECT_EQ(downloads(), 1u);
  expect_program_untouched();

  // Running find and download directly shows the error the check itself does not print.
  auto found = platform::find_update(feed_config(), {0, 1, 0, "", ""}, options);
  ASSERT_TRUE(found.ok() && found.value());
  // Empty progress and finish callbacks.
  auto downloaded = platform::download_update(*backend, *found.value(), {}, {});
  ASSERT_FALSE(downloaded.ok());
  EXPECT_EQ(downloaded.error(), "Download request failed with status: 404");
}

TEST_F(UpdateCheck, FileWhoseSignatureDoesNotMatchIsNotInstalled) {
  const std::string signatures[] = {
      sign_file(*key, shared->path / "something-else"),      // another file
      sign_file(*other_key, shared->path / "wendra-0.2.0"),  // another key
      "not base64 at all",
  };
  for (const std::string& signature : signatures) {
    SetUp();
    serve_feed("0.2.0", signature);
    check(server->address("/latest.json"));
    EXPECT_EQ(backend->printed(), std::vector<std::string>{"Update available: 0.2.0"});
    EXPECT_EQ(downloads(), 1u);
    expect_program_untouched();
  }
}

TEST_F(UpdateCheck, ValidNewerReleaseReplacesTheProgramAndRestarts) {
  // Both signature forms install.
  for (bool legacy : {false, true}) {
    SetUp();
    serve_feed("0.2.0", good_signature(legacy));
    check(server->address("/latest.json"));
    EXPECT_EQ(backend->printed(), std::vector<std::string>{"Update available: 0.2.0"}) << legacy;
    EXPECT_TRUE(read_file(program) == new_program()) << legacy;
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    // The mode bits of the old program are kept.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    EXPECT_TRUE(backend->restart_requested());
    // The restart is the backend's last action.
    EXPECT_EQ(backend->actions().back(), "restart");

    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/files/wendra");
    // The file request must ask for octet-stream.
    auto accept = requests[1].headers.find("Accept");
    ASSERT_NE(accept, requests[1].headers.end());
    EXPECT_EQ(accept->second, "application/octet-stream");
  }
}

TEST_F(UpdateCheck, ProgramFileThatCannotBeReplacedEndsWithoutRestart) {
  serve_feed("0.2.0", good_signature());
  options.install_path = "/proc/self/cmdline";  // a folder nobody may write in
  check(server->address("/latest.json"));
  auto printed = backend->printed();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0], "Update available: 0.2.0");
  // The second line says why the install failed, beginning with the folder that could not be
  // written.
  EXPECT_EQ(printed[1].rfind("Update not installed: cannot write in /proc/", 0), 0u) << printed[1];
  EXPECT_FALSE(backend->restart_requested());
}

// The expected total follows Content-Length; nothing else about the download changes.
TEST_F(UpdateCheck, ContentLengthOnlyChangesTheProgressTotal) {
  const std::string content = new_program();
  // total is what every progress call must report; header is what a plain GET of the file sees.
  struct Case {
    const char* what;
    std::function<void(httplib::Response&)> answer;
    std::optional<std::uint64_t> total;
    std::optional<std::string> header;  // as the server sends it
  };
  const Case cases[] = {
      {"with Content-Length", [&](httplib::Response& r) { r.set_content(content, "application/octet-stream"); },
       content.size(), std::to_string(content.size())},
      {"chunked, no Content-Length",
       [&](httplib::Response& r) {
         // 7000-byte writes, so the body arrives in many chunks.
         r.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
           for (std::size_t at = 0; at < content.size(); at += 7000)
             sink.write(content.data() + at, std::min<std::size_t>(7000, content.size() - at));
           sink.done();
           return true;
         });
       },
       std::nullopt, std::nullopt},
      {"chunked, unreadable Content-Length",
       [&](httplib::Response& r) {
         // A value expected_total cannot read, sent beside a chunked body.
         r.set_header("Content-Length", "12abc");
         r.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
           sink.write(content.data(), content.size());
           sink.done();
           return true;
         });
       },
       std::nullopt, "12abc"},
  };
  for (const Case& c : cases) {
    SetUp();
    serve_feed("0.2.0", good_signature());
    file_answer = c.answer;
    auto found = platform::find_update(feed_config(), {0, 1, 0, "", ""}, options);
    ASSERT_TRUE(found.ok() && found.value()) << c.what;

    // The case is what it says on the wire.
    platform::HttpClientOptions client_options;
    client_options.ca_file = options.ca_file;
    auto client = platform::make_http_client(client_options);
    ASSERT_TRUE(client.ok());
    // A separate GET shows which Content-Length header the server actually sends in this case.
    auto probe = platform::get(client.value(), server->address("/files/wendra"));
    ASSERT_TRUE(probe.ok()) << c.what;
    EXPECT_EQ(platform::response_header(probe.value(), "Content-Length"), c.header) << c.what;
    platform::close_response(probe.value());

    // received sums the piece lengths. finished_after keeps how much had arrived when the finish
    // callback ran, which must be everything.
    std::size_t received = 0, pieces = 0, finished = 0, finished_after = 0;
    std::vector<std::optional<std::uint64_t>> totals;
    auto done = platform::download_update(
        *backend, *found.value(),
        [&](std::size_t length, std::optional<std::uint64_t> total) {
          received += length;
          ++pieces;
          totals.push_back(total);
        },
        [&] {
          ++finished;
          finished_after = received;
        });
    EXPECT_TRUE(done.ok()) << c.what << ": " << (done.ok() ? "" : done.error());
    EXPECT_EQ(received, content.size()) << c.what;
    EXPECT_GT(pieces, 1u) << c.what;
    EXPECT_EQ(finished, 1u) << c.what;
    EXPECT_EQ(finished_after, content.size()) << c.what;
    // Every progress call carries the same total: the header's value, or none.
    for (const auto& total : totals) EXPECT_EQ(total, c.total) << c.what;
    EXPECT_TRUE(read_file(program) == content) << c.what;
    EXPECT_TRUE(backend->printed().empty()) << c.what;
  }
}

TEST_F(UpdateCheck, ReleaseTrustedCommentNamesProductVersionAndPlatform) {
  // The comment is the product, the version and the target, each separated by one space.
  EXPECT_EQ(platform::release_trusted_comment("0.2.0", "linux-x86_64"), "wendra 0.2.0 linux-x86_64");
  // The helper's signature must carry that same comment as a whole line.
  std::string signature = platform::decode_base64(good_signature()).value();
  EXPECT_NE(signature.find("\ntrusted comment: wendra 0.2.0 " + platform::current_target() + "\n"), std::string::npos)
      << signature;
}

// A file the release key signed for another release: an older build (a roll-back), another
// platform's file, or a signature whose comment names no release.
TEST_F(UpdateCheck, SignatureForAnotherReleaseIsNotInstalled) {
  const fs::path file = shared->path / "wendra-0.2.0";
  const std::string target = platform::current_target();
  struct Case {
    const char* what;
    std::string feed_version, signature;
  };
  // Each signature is by the release key over the very file served, but its trusted comment does
  // not match the offered release. "v0.2.0" differs from "0.2.0" as text.
  const Case cases[] = {
      {"older build served as newer", "0.3.0", sign_release(*key, file, "0.2.0", target)},
      {"another platform's file", "0.2.0", sign_release(*key, file, "0.2.0", "windows-x86_64")},
      {"another product", "0.2.0", sign_file(*key, file, false, "other 0.2.0 " + target)},
      {"no release named", "0.2.0", sign_file(*key, file, false, "wendra test release")},
      {"version written otherwise", "0.2.0", sign_release(*key, file, "v0.2.0", target)},
  };
  for (const Case& c : cases) {
    SetUp();
    serve_feed(c.feed_version, c.signature);
    check(server->address("/latest.json"));
    // The feed's version is still announced.
    EXPECT_EQ(backend->printed(), std::vector<std::string>{"Update available: " + c.feed_version}) << c.what;
    EXPECT_EQ(downloads(), 1u) << c.what;
    expect_program_untouched();

    auto found = platform::find_update(feed_config(), {0, 1, 0, "", ""}, options);
    ASSERT_TRUE(found.ok() && found.value()) << c.what;
    auto downloaded = platform::download_update(*backend, *found.value(), {}, {});
    ASSERT_FALSE(downloaded.ok()) << c.what;
    // The refusal says the signature is for another release.
    EXPECT_NE(downloaded.error().find("the signature is for"), std::string::npos) << downloaded.error();
  }
}

// A manifest of exactly `size` bytes offering 0.2.0, padded with white space, sent chunked.
void serve_padded_feed(HttpsServer& server, const std::string& path, const std::string& signature, std::size_t size) {
  // The manifest has only the current target's entry.
  Json manifest = {
      {"version", "0.2.0"},
      {"platforms",
       {{platform::current_target(), {{"url", server.address("/files/wendra")}, {"signature", signature}}}}}};
  std::string body = manifest.dump();
  // size must be at least the manifest's length, since the difference is unsigned. The trailing
  // spaces pad the body to exactly size bytes without changing the JSON it parses to.
  body.append(size - body.size(), ' ');
  server.server.Get(path, [body](const httplib::Request&, httplib::Response& response) {
    // Writes in 16384-byte pieces and stops as soon as a write is refused.
    response.set_chunked_content_provider("application/json", [&body](std::size_t, httplib::DataSink& sink) {
      for (std::size_t at = 0; at < body.size(); at += 16'384)
        if (!sink.write(body.data() + at, std::min<std::size_t>(16'384, body.size() - at))) return false;
      sink.done();
      return true;
    });
  });
}

TEST_F(UpdateCheck, FeedLargerThanItsBoundIsRefused) {
  // The bound is 1048576 bytes, the number the error text below gives.
  EXPECT_EQ(platform::feed_bound, 1024u * 1024u);
  std::string signature = good_signature();
  // One feed of exactly the bound and one a single byte longer.
  serve_padded_feed(*server, "/at-bound.json", signature, platform::feed_bound);
  serve_padded_feed(*server, "/over-bound.json", signature, platform::feed_bound + 1);

  auto over =
      platform::find_update({{server->address("/over-bound.json")}, key->public_base64()}, {0, 1, 0, "", ""}, options);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "the release feed's answer is larger than 1048576 bytes");
  // The whole check on the over-bound feed ends silently.
  check(server->address("/over-bound.json"));
  EXPECT_TRUE(backend->printed().empty());
  EXPECT_EQ(downloads(), 0u);
  expect_program_untouched();

  // A feed of exactly the bound is read.
  auto at =
      platform::find_update({{server->address("/at-bound.json")}, key->public_base64()}, {0, 1, 0, "", ""}, options);
  ASSERT_TRUE(at.ok()) << at.error();
  EXPECT_TRUE(at.value().has_value());
}

TEST_F(UpdateCheck, UpdateFileBoundIsTheBuildSetting) {
  // 268435456 bytes; the options' default takes this value.
  EXPECT_EQ(platform::update_file_bound, 256ull * 1024 * 1024);
  EXPECT_EQ(platform::UpdaterOptions{}.max_file_bytes, platform::update_file_bound);
}

// Every way of sending more than allowed is a failed download: nothing installed, no restart,
// only the "Update available: " line, and never more held than the bound.
TEST_F(UpdateCheck, UpdateFileBeyondItsBoundsIsAFailedDownload) {
  const std::string content = new_program();
  // Never calls done, so the body has no end and only the client's bound stops the download.
  auto endless = [](httplib::Response& r) {
    r.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
      static const std::string block(64 * 1024, 'x');
      return sink.write(block.data(), block.size());
    });
  };
  // Makes an answer that sends the content in 7000-byte chunks, with a hand-set Content-Length
  // header when one is given.
  auto chunked = [&content](const char* content_length) {
    return [&content, content_length](httplib::Response& r) {
      if (content_length) r.set_header("Content-Length", content_length);
      r.set_chunked_content_provider("application/octet-stream", [&content](std::size_t, httplib::DataSink& sink) {
        for (std::size_t at = 0; at < content.size(); at += 7000)
          if (!sink.write(content.data() + at, std::min<std::size_t>(7000, content.size() - at))) return false;
        sink.done();
        return true;
      });
    };
  };
  struct Case {
    const char* what;
    std::function<void(httplib::Response&)> answer;
    std::uint64_t bound;
    std::string error;
    bool through_check = true;  // also the whole check, not only the download
  };
  const std::string over_bound = "the update file is larger than ";
  // 1 << 20 is 1048576. content.size() - 1 puts the bound one byte below the file, so an otherwise
  // valid file fails. A Content-Length of 1000 is far below the 100000-byte content, so the length
  // check fails first.
  const Case cases[] = {
      {"endless chunked body, the build's bound", endless, platform::update_file_bound,
       over_bound + std::to_string(platform::update_file_bound) + " bytes", false},
      {"endless chunked body, a small bound", endless, 1 << 20, over_bound + "1048576 bytes"},
      {"chunked, one byte over the bound", chunked(nullptr), content.size() - 1,
       over_bound + std::to_string(content.size() - 1) + " bytes"},
      {"longer than its Content-Length", chunked("1000"), platform::update_file_bound,
       "the update file is longer than its Content-Length of 1000 bytes"},
      {"Content-Length over the bound",
       [&content](httplib::Response& r) { r.set_content(content, "application/octet-stream"); }, content.size() - 1,
       over_bound + std::to_string(content.size() - 1) + " bytes"},
  };
  for (const Case& c : cases) {
    SetUp();
    serve_feed("0.2.0", good_signature());
    file_answer = c.answer;
    // The bound applies both to the check and to the direct download below.
    options.max_file_bytes = c.bound;
    if (c.through_check) {
      check(server->address("/latest.json"));
      EXPECT_EQ(backend->printed(), std::vector<std::string>{"Update available: 0.2.0"}) << c.what;
      expect_program_untouched();
    }

    auto found = platform::find_update(feed_config(), {0, 1, 0, "", ""}, options);
    ASSERT_TRUE(found.ok() && found.value()) << c.what;
    std::uint64_t received = 0;
    auto done = platform::download_update(
        *backend, *found.value(), [&](std::size_t length, std::optional<std::uint64_t>) { received += length; }, {});
    ASSERT_FALSE(done.ok()) << c.what;
    EXPECT_EQ(done.error(), c.error) << c.what;
    // The progress callback is never given more bytes than the bound.
    EXPECT_LE(received, c.bound) << c.what;
    expect_program_untouched();
  }

  // The file at exactly the bound installs.
  SetUp();
  serve_feed("0.2.0", good_signature());
  file_answer = chunked(nullptr);
  options.max_file_bytes = content.size();
  check(server->address("/latest.json"));
  EXPECT_TRUE(read_file(program) == content);
  EXPECT_TRUE(backend->restart_requested());
}

}  // namespace
}  // namespace wendra
