#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarel {

// One file of the built web application, stored Brotli-compressed.
struct EmbeddedAsset {
  const char* path;  // "/index.html"
  const char* mimeType;
  const unsigned char* compressed;
  std::size_t compressedSize;
  std::size_t size;
};

// The table the build generates from the web application's output folder.
struct EmbeddedAssets {
  const EmbeddedAsset* begin;
  std::size_t count;
};

// Finds the asset a request path names ("/", "", query and fragment ignored,
// "/" means "/index.html"); any other unknown path answers index.html so that
// the page's own router can take it.
const EmbeddedAsset* findAsset(const EmbeddedAssets& assets, std::string_view requestPath);

// Decompressed content; nullopt when the stored bytes are damaged.
std::optional<std::string> decompressAsset(const EmbeddedAsset& asset);

// MIME type by file extension, for the build tool.
const char* mimeTypeForPath(std::string_view path);

}  // namespace zarel

namespace zarel {
// Defined by the generated source of the app build.
const EmbeddedAssets& webAssets();
}  // namespace zarel
