#include <brotli/decode.h>

#include "platform/app_context.hpp"

namespace wendra::platform {

std::optional<std::string> read_asset(const AssetTable& table, const std::string& path) {
  auto found = table.files.find(path);
  if (found == table.files.end()) return std::nullopt;
  const Asset& asset = found->second;
  std::string content(asset.size, '\0');
  std::size_t decoded = asset.size;
  auto status = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded,
                                        reinterpret_cast<std::uint8_t*>(content.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return content;
}

}  // namespace wendra::platform
