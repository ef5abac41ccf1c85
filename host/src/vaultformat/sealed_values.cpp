/*
 * Finds the values sealed inside an editor document's JSON and opens them one at a time. A
 * depth-first walk hands the visitor a SealedValue that refers into the document itself, so a
 * change made through it lands in the document, which must outlive it. The walk needs no key.
 * Opening is a separate step that derives the block's key from the document key and then decrypts
 * the hexadecimal nonce and ciphertext with it.
 */
#include "vaultformat/sealed_values.h"

#include "vaultformat/sealing.h"

namespace zarel::vaultformat {

namespace {

// The root is depth 0, so nodes down to depth 200 are visited; deeper ones are passed over with no
// error.
constexpr int kMaxDepth = 200;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The title wins over the name; a card with neither is reported with an empty name.
std::string cardName(const Json& data) {
  const auto meta = data.find("meta");
  if (meta == data.end()) return "";
  return stringField(*meta, "title").value_or(stringField(*meta, "name").value_or(""));
}

// Cards keep secrets in two shapes: an array whose entries each have their own `encrypted`, or an
// object with a single `apiKey`. Entries that don't fit are skipped without a report.
void visitCardSecrets(Json& attrs, const std::string& kind, const std::function<void(SealedValue&)>& visit) {
  const std::string blockId = stringField(attrs, "id").value_or("");
  const auto data = attrs.find("data");
  if (data == attrs.end() || !data->is_object()) return;
  const auto secrets = data->find("secrets");
  if (secrets == data->end()) return;
  const std::string card = kind + " " + quoted(cardName(*data));
  if (secrets->is_array()) {
    for (Json& secret : *secrets) {
      if (!secret.is_object() || !secret.contains("encrypted") || !secret["encrypted"].is_object()) continue;
      // The pending pointer goes to the record around `encrypted`, not to `encrypted` itself.
      SealedValue value{secret["encrypted"], &secret, blockId, std::nullopt,
                        "secret " + quoted(stringField(secret, "label").value_or("")) + " of " + card};
      visit(value);
    }
  } else if (secrets->is_object()) {
    const auto apiKey = secrets->find("apiKey");
    if (apiKey == secrets->end() || !apiKey->is_object() || !apiKey->contains("encrypted")) return;
    Json& encrypted = (*apiKey)["encrypted"];
    if (!encrypted.is_object()) return;
    SealedValue value{encrypted, &*apiKey, blockId, std::nullopt, "API key of " + card};
    visit(value);
  }
}

void visitNode(Json& node, const std::function<void(SealedValue&)>& visit, int depth) {
  if (depth > kMaxDepth || !node.is_object()) return;
  const std::string type = stringField(node, "type").value_or("");
  const auto attrs = node.find("attrs");
  if (attrs != node.end() && attrs->is_object()) {
    if (type == "secretBlock") {
      SealedValue value{*attrs, nullptr, stringField(*attrs, "id").value_or(""), stringField(*attrs, "docId"),
                        "secret chip"};
      // An empty docId counts as none, so callers need only test whether documentId is set.
      if (value.documentId && value.documentId->empty()) value.documentId.reset();
      visit(value);
    } else if (type == "credentialBlock") {
      visitCardSecrets(*attrs, "credential card", visit);
    } else if (type == "serviceBlock") {
      visitCardSecrets(*attrs, "service card", visit);
    } else if (type == "aiProviderBlock") {
      visitCardSecrets(*attrs, "AI provider card", visit);
    }
  }
  const auto content = node.find("content");
  if (content == node.end() || !content->is_array()) return;
  for (Json& child : *content) visitNode(child, visit, depth + 1);
}

}  // namespace

bool SealedValue::hasCiphertext() const {
  return !stringField(sealed, "ciphertext").value_or("").empty() && !stringField(sealed, "nonce").value_or("").empty();
}

void forEachSealedValue(Json& document, const std::function<void(SealedValue&)>& visit) {
  visitNode(document, visit, 0);
}

// Block id "b7" gives the context "block:b7"; the same id under another document key gives another
// key.
SecretBytes blockKey(const SecretBytes& documentKey, std::string_view blockId) {
  return deriveSubKey(documentKey, "block:" + std::string(blockId));
}

SecretBytes openSealedValue(const SealedValue& value, const SecretBytes& documentKey) {
  // Without this check the key would be derived from the bare prefix "block:".
  if (value.blockId.empty()) throw FormatError("its block has no id, so its key cannot be made");
  const SecretBytes key = blockKey(documentKey, value.blockId);
  // A missing nonce becomes empty text, which openSealedText rejects by its length.
  return openSealedText({stringField(value.sealed, "nonce").value_or(""), stringField(value.sealed, "ciphertext").value_or("")},
                        key);
}

}  // namespace zarel::vaultformat
