// A content string as the editor stores it: Markdown, the clean-conversion
// test, and the sealed values inside it.
#include <cstdint>
#include <string>

#include "fuzz_keys.h"
#include "vaultformat/markdown_export.h"
#include "vaultformat/sealed_values.h"
#include "vaultformat/sealing.h"

using namespace zarel::vaultformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  try {
    // The raw text goes in before any parsing, so content that is not JSON reaches the converter
    // too.
    contentToMarkdown(content);
  } catch (const FormatError&) {
  }
  // With exceptions off, malformed text gives a discarded value, which ends the run here.
  Json document = Json::parse(content, nullptr, false);
  if (document.is_discarded()) return 0;
  try {
    if (convertsCleanly(document)) {
      documentToMarkdown(document, {[](const Json&) { return std::string("[secret]"); }, [](const std::string& src) { return src; }});
    }
  } catch (const FormatError&) {
  }
  // The catch sits inside the callback, so a value that does not open under the fixed key does not
  // keep the later ones from being tried.
  forEachSealedValue(document, [](SealedValue& value) {
    try {
      openSealedValue(value, zarel::fuzzing::documentKey());
    } catch (const FormatError&) {
    }
  });
  return 0;
}
