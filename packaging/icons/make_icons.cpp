// make_icons <icons dir>: the program's icon files, all of one drawing: the Windows icon group
// icon.ico (six PNG images: 32, 16, 24, 48, 64 and 256 pixels, in that order), 32x32.png,
// 128x128.png, 128x128@2x.png (256 pixels) and the macOS icon.icns. The 32-pixel image is the
// default window icon itself; the others draw the same mark at their size.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/default_window_icon.hpp"

namespace {

std::vector<std::uint8_t> draw(unsigned size) {
  // The default size reuses the window icon's own pixels unchanged; every other size is drawn
  // below.
  if (size == wendra::default_icon_size) return wendra::default_window_icon_rgba();
  // Four samples per axis, in the 32-pixel drawing's units, so small and large sizes stay smooth.
  const int samples = 4;
  // Four bytes per pixel in RGBA order, rows top to bottom, the layout encode_png writes row by
  // row.
  std::vector<std::uint8_t> rgba(size * size * 4);
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      double mark = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          // Maps each subsample into the 32-unit drawing, centred on 16,16; e.g. at size 64, pixel
          // x=32 with sx=0 gives (32 + 0.125) * 0.5 - 16 = 0.0625.
          double dx = (x + (sx + 0.5) / samples) * 32.0 / size - 16.0;
          double dy = (y + (sy + 0.5) / samples) * 32.0 / size - 16.0;
          double r = std::sqrt(dx * dx + dy * dy);
          // Coverage by distance from the centre: a full dot inside radius 4, a 0.85 ring from 7.5
          // to 10.5, and a faint 0.4 rim up to 11.5; other points add nothing.
          if (r < 4.0) mark += 1.0;
          else if (r > 7.5 && r < 10.5) mark += 0.85;
          else if (r >= 10.5 && r < 11.5) mark += 0.4;
        }
      }
      // mark is now coverage in 0..1, in steps of 1/16 for the 16 samples.
      mark /= samples * samples;
      std::uint8_t* px = &rgba[(y * size + x) * 4];
      // Each channel blends linearly from the background colour at mark 0 to the mark colour at
      // mark 1; alpha stays opaque, so the background fills the whole square.
      px[0] = static_cast<std::uint8_t>(0x0A + mark * (0x79 - 0x0A));
      px[1] = static_cast<std::uint8_t>(0x0A + mark * (0xF0 - 0x0A));
      px[2] = static_cast<std::uint8_t>(0x0F + mark * (0xFF - 0x0F));
      px[3] = 0xFF;
    }
  }
  return rgba;
}

// libpng's write callback, which appends each chunk of encoded bytes to the vector set as the io
// pointer.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgba, unsigned size) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Encoded bytes are gathered in out through append_bytes instead of going to a file.
  png_set_write_fn(png, &out, append_bytes, nullptr);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Level 9 is zlib's highest compression.
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  // Row y starts y * size * 4 bytes into rgba; the const_cast is there because png_write_row takes
  // a non-const pointer.
  for (unsigned y = 0; y < size; ++y) png_write_row(png, const_cast<png_bytep>(&rgba[y * size * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Little-endian, as the ICO header and directory use.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& out, unsigned value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Big-endian, as icns lengths use.
void put32_big(std::vector<std::uint8_t>& out, unsigned value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

std::vector<std::uint8_t> icon_group(const std::map<unsigned, std::vector<std::uint8_t>>& png) {
  const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
  std::vector<std::uint8_t> ico;
  put16(ico, 0);  // reserved
  put16(ico, 1);  // icon
  put16(ico, static_cast<unsigned>(std::size(sizes)));
  // Image data begins after the 6-byte header and one 16-byte directory entry per image, so the
  // first image sits at 6 + 16 * 6 = 102; each later offset adds the previous PNG's length.
  unsigned offset = 6 + 16 * static_cast<unsigned>(std::size(sizes));
  for (unsigned size : sizes) {
    // A single width byte cannot hold 256, so the entry stores 0 for it.
    ico.push_back(size == 256 ? 0 : size);  // 0 means 256
    ico.push_back(size == 256 ? 0 : size);
    ico.push_back(0);  // no palette
    ico.push_back(0);
    put16(ico, 1);   // planes
    put16(ico, 32);  // bits per pixel
    // png.at throws for a size that was never encoded; main encodes each size listed here.
    put32(ico, static_cast<unsigned>(png.at(size).size()));
    put32(ico, offset);
    offset += static_cast<unsigned>(png.at(size).size());
  }
  // Images follow the directory in the same order as its entries, which keeps the running offsets
  // correct.
  for (unsigned size : sizes) ico.insert(ico.end(), png.at(size).begin(), png.at(size).end());
  return ico;
}

// An icns container of PNG entries; the retina types (ic11, ic12, ic13) hold twice their
// point size in pixels.
std::vector<std::uint8_t> icns(const std::map<unsigned, std::vector<std::uint8_t>>& png) {
  const std::pair<const char*, unsigned> entries[] = {{"icp4", 16}, {"icp5", 32},  {"ic11", 32},  {"icp6", 64},
                                                      {"ic12", 64}, {"ic07", 128}, {"ic08", 256}, {"ic13", 256}};
  std::vector<std::uint8_t> body;
  for (const auto& [type, size] : entries) {
    body.insert(body.end(), type, type + 4);
    // Each entry's length counts its own 4-byte type and 4-byte length field, hence the +8.
    put32_big(body, static_cast<unsigned>(png.at(size).size()) + 8);
    body.insert(body.end(), png.at(size).begin(), png.at(size).end());
  }
  std::vector<std::uint8_t> out = {'i', 'c', 'n', 's'};
  // The file header's length likewise covers its own 8 bytes plus all entries.
  put32_big(out, static_cast<unsigned>(body.size()) + 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  // Success is read from the stream state after the write; the size line is printed either way.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <icons dir>\n");
    return 2;
  }
  std::map<unsigned, std::vector<std::uint8_t>> png;
  // Every size that icon_group or icns asks for is encoded here; 128 only feeds icns and
  // 128x128.png.
  for (unsigned size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) png[size] = encode_png(draw(size), size);
  const std::string dir = argv[1];
  // && stops at the first failed write, so later files are not written and main returns 1.
  bool written = write_file(dir + "/icon.ico", icon_group(png)) && write_file(dir + "/32x32.png", png.at(32)) &&
                 write_file(dir + "/128x128.png", png.at(128)) && write_file(dir + "/128x128@2x.png", png.at(256)) &&
                 write_file(dir + "/icon.icns", icns(png));
  return written ? 0 : 1;
}
