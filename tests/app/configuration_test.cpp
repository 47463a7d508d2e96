/*
 * Checks the compiled-in application context: the window table, the three-part version reader, the
 * identity, package and plugin settings, and the bundle icon list. The icon checks read the
 * packaging folder's files as raw bytes and compare their headers with what each file name
 * promises. The two file helpers are local to the last two tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/access_policy.hpp"
#include "app/configuration.hpp"
#include "app/version_core.hpp"
#include "platform/version.hpp"

namespace wendra {
namespace {

// The table is expected in a fixed order: the main window first, then the two popups.
TEST(AppContext, WindowTable) {
  auto windows = configured_windows();
  ASSERT_EQ(windows.size(), 3u);
  const auto& main_window = windows[0];
  EXPECT_EQ(main_window.label, "main");
  EXPECT_EQ(main_window.title, "Wendra");
  EXPECT_EQ(main_window.width, 800);
  EXPECT_EQ(main_window.height, 760);
  EXPECT_EQ(main_window.min_width, 400);
  EXPECT_EQ(main_window.min_height, 600);
  EXPECT_TRUE(main_window.visible && main_window.resizable && main_window.decorations);
  EXPECT_FALSE(main_window.transparent || main_window.always_on_top || main_window.center);

  struct Popup {
    const char* label;
    const char* title;
    double width, height;
  };
  // Both popups share every flag and differ only in label, title and size, so one loop checks
  // them; `i + 1` skips the main window at index 0.
  Popup popups[] = {{"status", "Wendra Status", 250, 80}, {"preview", "Wendra Preview", 560, 420}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& window = windows[i + 1];
    EXPECT_EQ(window.label, popups[i].label);
    EXPECT_EQ(window.title, popups[i].title);
    EXPECT_EQ(window.width, popups[i].width);
    EXPECT_EQ(window.height, popups[i].height);
    EXPECT_TRUE(window.center && window.transparent && window.always_on_top && window.focus);
    EXPECT_FALSE(window.visible || window.resizable || window.decorations || window.skip_taskbar);
    // Popups set no minimum size, so the optional stays empty.
    EXPECT_FALSE(window.min_width.has_value());
    EXPECT_EQ(window.url, "index.html");
  }
}

// The program's version is read at compile time; these cases hold there and at run time alike.
static_assert(read_version_core("0.1.0").has_value());
// A two-part version is rejected in a constant expression as well, so the reader must stay usable
// at compile time.
static_assert(!read_version_core("0.1").has_value());

TEST(AppContext, ReadsOnlyAThreePartVersion) {
  struct Case {
    const char* text;
    std::optional<VersionCore> core;
  };
  // 4294967295 is the largest 32-bit unsigned value and is accepted, while 4294967296 is one more
  // and is rejected; the remaining rejected cases cover empty parts, extra parts, suffixes, a
  // prefix, trailing space and a sign.
  const Case cases[] = {
      {"0.1.0", VersionCore{0, 1, 0}},
      {"12.340.5678", VersionCore{12, 340, 5678}},
      {"4294967295.0.0", VersionCore{4294967295u, 0, 0}},
      {"", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {".1.2", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"1.-2.3", std::nullopt},
      {"4294967296.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto core = read_version_core(c.text);
    ASSERT_EQ(core.has_value(), c.core.has_value()) << c.text;
    // A rejected text has no parts left to compare.
    if (!core) continue;
    EXPECT_EQ(core->major, c.core->major) << c.text;
    EXPECT_EQ(core->minor, c.core->minor) << c.text;
    EXPECT_EQ(core->patch, c.core->patch) << c.text;
  }
}

TEST(AppContext, IdentityPackageAndPlugins) {
  // The second argument ends up as `script_digests`; the first and third leave `page_digests`
  // empty here.
  auto context = build_app_context({}, {"'sha256-abc'"}, {});
  EXPECT_EQ(context.identity.product_name, "Wendra");
  EXPECT_EQ(context.identity.version, platform::program_version);
  EXPECT_EQ(context.identity.identifier, "com.wendra.app");
  const auto& version = context.package.version;
  // The package version, rebuilt as "major.minor.patch", must read back as the same string as the
  // program version.
  EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch),
            platform::program_version);
  EXPECT_EQ(context.script_digests, std::vector<std::string>{"'sha256-abc'"});
  EXPECT_TRUE(context.page_digests.empty());
  EXPECT_EQ(context.plugin_config.size(), 2u);
  EXPECT_EQ(context.plugin_config.at("deep-link"), Json::parse(R"({"desktop":{"schemes":["wendra"]}})"));
  const Json& updater = context.plugin_config.at("updater");
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  std::string feed = updater["endpoints"][0];
  // The feed address is checked by its length, scheme and path ending rather than written out in
  // full.
  EXPECT_EQ(feed.size(), 73u);
  EXPECT_EQ(feed.rfind("https://", 0), 0u);
  EXPECT_TRUE(feed.ends_with("/releases/latest/download/latest.json"));
  EXPECT_EQ(updater.size(), 2u);
  // 32 × 32 pixels × 4 bytes = 4096; starting at index 3, every fourth byte is an alpha value, and
  // 255 in each means the icon is fully opaque.
  EXPECT_EQ(context.default_window_icon.size(), 32u * 32u * 4u);
  for (std::size_t i = 3; i < context.default_window_icon.size(); i += 4)
    ASSERT_EQ(context.default_window_icon[i], 255);
}

namespace {
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Reads four bytes with the most significant first: 00 00 01 00 gives 256. The cast to unsigned
// char keeps bytes of 0x80 and above from sign-extending.
unsigned big_endian32(const std::string& bytes, std::size_t at) {
  unsigned value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
}  // namespace

TEST(AppContext, BundleIconsInOrder) {
  const std::vector<std::string> expected = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                             "icons/icon.icns", "icons/icon.ico"};
  EXPECT_EQ(bundle_icon_files(), expected);
  EXPECT_EQ(build_app_context({}, {}, {}).bundle_icons, expected);
}

// The list is what the packaging uses: each file is in the icon folder and is what its name says.
TEST(AppContext, BundleIconsAreThePackagingsFiles) {
  // The packaging folder's path comes from a build definition.
  const std::filesystem::path packaging = WENDRA_PACKAGING_DIR;
  struct Png {
    std::string file;
    unsigned pixels;
  };
  // The @2x file is 128 × 2 = 256 pixels on each side.
  for (const Png& png : {Png{"icons/32x32.png", 32}, Png{"icons/128x128.png", 128}, Png{"icons/128x128@2x.png", 256}}) {
    std::string bytes = file_bytes(packaging / png.file);
    ASSERT_GE(bytes.size(), 24u) << png.file;
    // The eight-byte PNG signature; in a PNG the header chunk stores the width at byte 16 and the
    // height at byte 20.
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << png.file;
    EXPECT_EQ(big_endian32(bytes, 16), png.pixels) << png.file;
    EXPECT_EQ(big_endian32(bytes, 20), png.pixels) << png.file;
  }
  std::string icns = file_bytes(packaging / "icons/icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  // An icns file stores its total length after the four-byte tag.
  EXPECT_EQ(big_endian32(icns, 4), icns.size());
  std::string ico = file_bytes(packaging / "icons/icon.ico");
  ASSERT_GE(ico.size(), 6u);
  // An ICO header starts with a reserved zero word and type 1; byte 4 is the low byte of its image
  // count.
  EXPECT_EQ(ico.substr(0, 4), std::string("\0\0\1\0", 4));
  EXPECT_EQ(static_cast<unsigned char>(ico[4]), 6);  // the program icon's six images

  std::vector<std::string> in_folder;
  for (const auto& entry : std::filesystem::directory_iterator(packaging / "icons")) {
    std::string name = entry.path().filename().string();
    // Only .png files and files named icon.* count; anything else in the folder is ignored.
    if (entry.path().extension() == ".png" || name.starts_with("icon.")) in_folder.push_back("icons/" + name);
  }
  // Both lists are sorted, so this compares only the sets; the order itself is checked by
  // BundleIconsInOrder.
  std::sort(in_folder.begin(), in_folder.end());
  auto listed = bundle_icon_files();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(in_folder, listed);
}

}  // namespace
}  // namespace wendra
