/*
 * Matches a request path to an embedded file and unpacks its Brotli data in one call. Lookup is a
 * linear scan over the table the caller passes in, and no state is kept between calls. The MIME
 * lookup is separate and looks only at how the path ends.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace zarel {

const EmbeddedAsset* findAsset(const EmbeddedAssets& assets, std::string_view requestPath) {
  // Without ? or # the search gives npos and the whole path stays; "/app.js?v=1" becomes
  // "/app.js".
  std::string_view path = requestPath.substr(0, requestPath.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedAsset* fallback = nullptr;
  for (std::size_t i = 0; i < assets.count; ++i) {
    const EmbeddedAsset& asset = assets.begin[i];
    if (path == asset.path) return &asset;
    // Only remembered, so a later exact match still wins; a table without this entry yields null.
    if (std::string_view(asset.path) == "/index.html") fallback = &asset;
  }
  return fallback;
}

std::optional<std::string> decompressAsset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decodedSize = out.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.compressedSize, asset.compressed, &decodedSize,
      reinterpret_cast<std::uint8_t*>(out.data()));
  // decodedSize went in as the buffer's capacity and came back as the bytes written, so content
  // shorter than recorded fails too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != asset.size) return std::nullopt;
  return out;
}

const char* mimeTypeForPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 17> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  }};
  // The comparison is case-sensitive, and the leading dot keeps ".mjs" from matching ".js".
  for (const auto& [extension, type] : kTypes) {
    if (path.size() >= extension.size() &&
        path.substr(path.size() - extension.size()) == extension) {
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace zarel
