// make_linux_icons <icon.ico> <out dir> <size>...: the hicolor application icons of the given
// sizes, <out dir>/<N>x<N>/apps/wendra.png, taken from the program icon, whose images are PNG
// files already (so both platforms show the same drawing at every size).
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Little-endian reads matching the ICO layout; callers keep at + 1, and at + 3 for read32, inside
// bytes.
unsigned read16(const std::vector<unsigned char>& bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }
std::uint32_t read32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return read16(bytes, at) | std::uint32_t(read16(bytes, at + 2)) << 16;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_linux_icons <icon.ico> <out dir> <size>...\n");
    return 2;
  }
  std::vector<unsigned> wanted;
  // std::stoul throws on a non-numeric size, ending the program before the icon is read.
  for (int arg = 3; arg < argc; ++arg) wanted.push_back(static_cast<unsigned>(std::stoul(argv[arg])));
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Type 1 at offset 2 marks an icon file.
  if (ico.size() < 6 || read16(ico, 2) != 1) {
    std::fprintf(stderr, "make_linux_icons: %s is no icon file\n", argv[1]);
    return 1;
  }
  unsigned count = read16(ico, 4);
  std::string root = argv[2];
  mkdir(root.c_str(), 0755);
  for (unsigned index = 0; index < count; ++index) {
    std::size_t entry = 6 + 16 * std::size_t(index);
    if (entry + 16 > ico.size()) return 1;
    // A width byte of 0 stands for 256, the reverse of the writer's encoding.
    unsigned size = ico[entry] == 0 ? 256 : ico[entry];
    auto found = std::find(wanted.begin(), wanted.end(), size);
    if (found == wanted.end()) continue;
    // Each wanted size is written once; a later entry of the same size is skipped, and a size
    // given twice on the command line needs two such entries.
    wanted.erase(found);
    std::uint32_t length = read32(ico, entry + 8), offset = read32(ico, entry + 12);
    // The image must lie inside the file and be at least 8 bytes long, with 'P' as its second
    // byte, as in the PNG signature.
    if (std::size_t(offset) + length > ico.size() || length < 8 || ico[offset + 1] != 'P') {
      std::fprintf(stderr, "make_linux_icons: image %u is not a PNG image\n", index);
      return 1;
    }
    std::string dir = root + "/" + std::to_string(size) + "x" + std::to_string(size);
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/apps").c_str(), 0755);
    std::ofstream(dir + "/apps/wendra.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(&ico[offset]), length);
  }
  // Any size left unmatched is a failure and only the first is reported; files already written
  // stay in place.
  if (!wanted.empty()) {
    std::fprintf(stderr, "make_linux_icons: %s has no %u-pixel image\n", argv[1], wanted.front());
    return 1;
  }
  return 0;
}
