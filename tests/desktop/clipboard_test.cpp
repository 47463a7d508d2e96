// The CLIPBOARD selection against another real client (xclip): our text is served while we run,
// written from any thread; another program's text is read; an image is no text.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace wendra::desktop_test
