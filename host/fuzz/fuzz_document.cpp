// The plaintext of a document file, and whatever its content holds.
#include <cstdint>
#include <string_view>

#include "vaultformat/markdown_export.h"
#include "vaultformat/sealed_values.h"
#include "vaultformat/sealing.h"
#include "vaultformat/vault_reader.h"

using namespace zarel::vaultformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const DocumentRecord record = parseDocument({reinterpret_cast<const char*>(data), size});
    contentHashMatches("", record.content);
    contentToMarkdown(record.content);
  } catch (const FormatError&) {
  }
  return 0;
}
