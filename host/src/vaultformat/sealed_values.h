#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vaultformat/json_text.h"
#include "vaultformat/secret_bytes.h"

namespace zarel::vaultformat {

// Values sealed a second time inside a document's content: the secret chip
// (`secretBlock`, a sealed rich-text fragment) and the secrets of the
// credential, service and AI-provider cards. Each is sealed text under the
// block key of its block: the sub-key "block:" + block id of a document key.
struct SealedValue {
  // The record holding `nonce` and `ciphertext` (a chip's attributes, a card secret's `encrypted`).
  Json& sealed;
  // The record a card keeps a value waiting to be sealed in (`pendingValue`), or nullptr.
  Json* pending;
  std::string blockId;
  // The document whose key seals it when the block names one (a chip's `docId`).
  std::optional<std::string> documentId;
  // What it is, for reports: "secret chip", "secret \"Password\" of card \"Orders DB\"".
  std::string description;
  bool hasCiphertext() const;
};

void forEachSealedValue(Json& document, const std::function<void(SealedValue&)>& visit);

SecretBytes blockKey(const SecretBytes& documentKey, std::string_view blockId);

// Opens one value; throws FormatError (a block without an id among the causes).
SecretBytes openSealedValue(const SealedValue& value, const SecretBytes& documentKey);

}  // namespace zarel::vaultformat
