// Sealed bytes of any shape: refused or opened, never read out of bounds.
#include <sodium.h>

#include <cstdint>
#include <string_view>

#include "fuzz_keys.h"
#include "vaultformat/manifest.h"
#include "vaultformat/sealing.h"
#include "vaultformat/vault_reader.h"

using namespace zarel::vaultformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (sodium_init() < 0) return 0;
  const std::string_view sealed(reinterpret_cast<const char*>(data), size);
  // Each call has its own try block: bytes refused by one reader still go on to the next, which
  // expects another layout or key.
  try {
    sealedNonceHex(sealed);
  } catch (const FormatError&) {
  }
  try {
    openManifest(sealed, zarel::fuzzing::masterKey());
  } catch (const FormatError&) {
  }
  try {
    openDocument(sealed, zarel::fuzzing::documentKey());
  } catch (const FormatError&) {
  }
  try {
    // The bytes become the entry's text as they are, not base64-encoded, so the text decoding
    // meets arbitrary input as well.
    unwrapDocumentKey(Json{{"docKeyEnc", std::string(sealed)}}, zarel::fuzzing::masterKey());
  } catch (const FormatError&) {
  }
  return 0;
}
