// Attachment files: any bytes as a file, and any plaintext sealed into a
// well-formed container, so that the header's parsing is reached.
#include <sodium.h>

#include <cstdint>
#include <string>

#include "fuzz_keys.h"
#include "vaultformat/attachment_file.h"
#include "vaultformat/sealing.h"

using namespace zarel::vaultformat;

namespace {

// A container as the app writes one, around `plaintext`.
std::string container(std::string_view plaintext) {
  const SecretBytes key = zarel::fuzzing::documentKey().copy();
  const SecretBytes wrapped = sealBytes(key.view(), zarel::fuzzing::masterKey());
  const SecretBytes sealed = sealBytes(plaintext, key);
  std::string file = "ZATT";
  file += static_cast<char>(1);
  file += static_cast<char>(wrapped.size() >> 8);
  file += static_cast<char>(wrapped.size() & 0xff);
  file += wrapped.view();
  file += sealed.view();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (sodium_init() < 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::string& file : {std::string(input), container(input)}) {
    try {
      openAttachment("fuzz-attachment", file, zarel::fuzzing::masterKey());
    } catch (const FormatError&) {
    }
  }
  return 0;
}
