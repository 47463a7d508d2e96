// The CLIPBOARD selection against another real client (xclip): our text is served while we run,
// written from any thread; another program's text is read; an image is no text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <fstream>
#include <thread>

#include "platform/gtk/desktop_services.hpp"
#include "tests/desktop/services_test_support.hpp"

namespace wendra::desktop_test {
namespace {

namespace gtk_services = platform::gtk;

std::string file_with(const std::string& name, const std::string& content) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string xclip_output() { return run_pumping({"xclip", "-o", "-selection", "clipboard"}, 5s).output; }

TEST(Clipboard, WrittenTextIsServedToOtherPrograms) {
  const std::string text = "Grüße, мир ✓ — line one\nline two";
  std::atomic<bool> written{false};
  std::thread worker([&] { written = gtk_services::write_clipboard_text(text); });
  pump_until([&] { return written.load(); }, 3s);
  worker.join();
  ASSERT_TRUE(written.load());
  EXPECT_EQ(xclip_output(), text + "\n");  // run_pumping gives lines back
  pump_for(200ms);
  EXPECT_EQ(xclip_output(), text + "\n") << "no longer served";
  EXPECT_EQ(gtk_services::read_clipboard_text(), text);
}

TEST(Clipboard, ReadsAnotherProgramsTextOnAndOffTheMainThread) {
  const std::string text = "from xclip: ação ✓";
  Child owner = spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", file_with("clip.txt", text)});
  std::optional<std::string> read;
  EXPECT_TRUE(pump_until([&] { return (read = gtk_services::read_clipboard_text()) == text; }, 3s))
      << read.value_or("(none)");

  std::optional<std::string> from_worker;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    from_worker = gtk_services::read_clipboard_text();
    done = true;
  });
  pump_until([&] { return done.load(); }, 6s);
  worker.join();
  EXPECT_EQ(from_worker, text);
}

TEST(Clipboard, AnImageIsNoText) {
  Child owner = spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i",
                       file_with("clip.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really an image")});
  pump_for(300ms);
  EXPECT_EQ(gtk_services::read_clipboard_text(), std::nullopt);
}

TEST(Clipboard, ANewOwnerIsSeenWhileTheMainLoopIsHeld) {
  // Owners of earlier tests may still be going away; then nobody touches the clipboard.
  std::uint64_t before = gtk_services::clipboard_change_count();
  for (int quiet_tries = 0; quiet_tries < 20 && gtk_services::wait_for_clipboard_change(before, 300ms); ++quiet_tries) {
    before = gtk_services::clipboard_change_count();
  }
  EXPECT_FALSE(gtk_services::wait_for_clipboard_change(before, 200ms)) << "nobody took the clipboard";
  // Another program takes the clipboard half a second from now; the main loop does not turn
  // while we wait.
  std::string late = file_with("late.txt", "copied late ✓");
  Child owner = spawn({"sh", "-c", "sleep 0.5; exec xclip -quiet -selection clipboard -i \"$0\"", late});
  EXPECT_TRUE(gtk_services::wait_for_clipboard_change(before, 10s));
  EXPECT_NE(gtk_services::clipboard_change_count(), before);
  EXPECT_EQ(gtk_services::read_clipboard_text(), "copied late ✓");
  // Our own write moves the count too.
  std::uint64_t theirs = gtk_services::clipboard_change_count();
  ASSERT_TRUE(gtk_services::write_clipboard_text("ours"));
  EXPECT_TRUE(gtk_services::wait_for_clipboard_change(theirs, 5s));
}

TEST(Clipboard, AWriteGivenUpNeverHappensLater) {
  std::string kept = file_with("kept.txt", "kept content");
  Child owner = spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", kept});
  ASSERT_TRUE(pump_until([] { return gtk_services::read_clipboard_text() == "kept content"; }, 3s));

  // A worker writes while the main loop is busy for longer than the worker waits.
  std::atomic<int> written{-1};
  std::thread worker;
  std::function<void()> start_worker = [&] {
    worker = std::thread([&] { written = gtk_services::write_clipboard_text("too late", 200ms) ? 1 : 0; });
  };
  g_idle_add(
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        g_usleep(1'000'000);  // the main loop held, as a long capture holds it
        return G_SOURCE_REMOVE;
      },
      &start_worker);
  ASSERT_TRUE(pump_until([&] { return written.load() != -1; }, 5s));
  worker.join();
  EXPECT_EQ(written.load(), 0) << "the write was not reported as failed";
  pump_for(500ms);
  EXPECT_EQ(xclip_output(), "kept content\n") << "the given-up write happened later";
  EXPECT_EQ(gtk_services::read_clipboard_text(), "kept content");
}

}  // namespace
}  // namespace wendra::desktop_test
