// Attachment files: any bytes as a file, and any plaintext sealed into a
// well-formed container, so that the header's parsing is reached.
#include <sodium.h>

#include <cstdint>
#include <string>

#include "fuzz_keys.h"
#include "vaultformat/attachment_file.h"
#include "vaultformat/sealing.h"

using namespace zarel::vaultformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (sodium_init() < 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::string& file : {std::string(input), sealAttachmentFile(input, zarel::fuzzing::masterKey())}) {
    try {
      openAttachment("fuzz-attachment", file, zarel::fuzzing::masterKey());
    } catch (const FormatError&) {
    }
  }
  return 0;
}
