/*
 * Checks lookup by request path and Brotli decompression against tables built in memory. Each test
 * compresses its own text, and the table entries only point into those buffers, which therefore
 * have to stay alive and unchanged while the table is used.
 */
#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace zarel {
namespace {

std::vector<unsigned char> brotli(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  // `size` goes in as the buffer's capacity and comes back as the compressed length, to which the
  // buffer is then cut.
  size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

TEST(AssetTable, FindsAssetsAndAnswersIndexForAnyOtherPath) {
  const std::string index = "<!doctype html><div id=app></div>";
  const std::string script = "console.log('app')";
  const auto indexBytes = brotli(index);
  const auto scriptBytes = brotli(script);
  const EmbeddedAsset table[] = {
      {"/assets/app.js", "text/javascript", scriptBytes.data(), scriptBytes.size(), script.size()},
      {"/index.html", "text/html", indexBytes.data(), indexBytes.size(), index.size()},
  };
  const EmbeddedAssets assets{table, 2};

  // A query does not prevent a match. An unknown path gets the index page, even below /assets, so
  // no request here yields null.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/assets/app.js", "/assets/app.js"}, {"/assets/app.js?v=2", "/assets/app.js"},
      {"/", "/index.html"}, {"", "/index.html"}, {"/settings/storage", "/index.html"},
      {"/assets/missing.js", "/index.html"}, {"/index.html#/unlock", "/index.html"},
  };
  for (const auto& [request, expected] : cases) {
    const EmbeddedAsset* found = findAsset(assets, request);
    // Stops the test before a null result is dereferenced below.
    ASSERT_NE(found, nullptr) << request;
    EXPECT_STREQ(found->path, expected.c_str()) << request;
  }
  EXPECT_EQ(decompressAsset(*findAsset(assets, "/assets/app.js")), script);
  EXPECT_EQ(decompressAsset(*findAsset(assets, "/")), index);
}

TEST(AssetTable, DamagedBytesAreReportedNotServed) {
  const std::string text(1000, 'a');
  auto bytes = brotli(text);
  // Half a Brotli stream has no end, while the entry still promises 1000 bytes; the result must be
  // nothing rather than a shorter text.
  bytes.resize(bytes.size() / 2);
  const EmbeddedAsset damaged{"/index.html", "text/html", bytes.data(), bytes.size(), text.size()};
  EXPECT_EQ(decompressAsset(damaged), std::nullopt);
  EXPECT_STREQ(mimeTypeForPath("/a/b.wasm"), "application/wasm");
  EXPECT_STREQ(mimeTypeForPath("/x.unknown"), "application/octet-stream");
}

}  // namespace
}  // namespace zarel
