#pragma once

#include "vaultformat/secret_bytes.h"

namespace zarel::fuzzing {

// Fixed keys, so that the seeds the seed maker seals open in the targets.
inline vaultformat::SecretBytes fixedKey(unsigned char fill) {
  vaultformat::SecretBytes key(32);
  for (size_t i = 0; i < key.size(); ++i) key.data()[i] = static_cast<unsigned char>(fill + i);
  return key;
}
inline const vaultformat::SecretBytes& masterKey() {
  static const vaultformat::SecretBytes key = fixedKey(1);
  return key;
}
inline const vaultformat::SecretBytes& documentKey() {
  static const vaultformat::SecretBytes key = fixedKey(101);
  return key;
}

}  // namespace zarel::fuzzing
