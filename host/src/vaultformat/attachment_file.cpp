/*
 * Recognises attachment names, finds those a document shows, and seals and opens attachment files.
 * Paths and image sources are stripped to an id that must be non-empty and free of slashes; a
 * document tree is walked for image sources that pass that test. Sealing puts the content behind a
 * fresh key wrapped under the master key. Opening works from the outside in, unwrapping the key,
 * then the content, then reading the header, and checks each length before it cuts there.
 */
#include "vaultformat/attachment_file.h"

#include "vaultformat/sealing.h"

namespace zarel::vaultformat {

namespace {

constexpr std::string_view kMagic = "ZATT";
constexpr unsigned char kFormatVersion = 1;
constexpr size_t kPrefixBytes = 7;
// The app's text for every malformed file.
constexpr const char* kInvalidAttachment = "Invalid attachment file";

// Reads `count` bytes from `at`, highest first: 01 2C gives 1 * 256 + 44 = 300. At most 4 bytes
// fit the result, and the caller makes sure they are there.
uint32_t bigEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<std::string> attachmentIdOfPath(std::string_view path) {
  constexpr std::string_view prefix = "assets/a_";
  // 4 is the length of ".enc". "assets/a_x.enc" has 9 + 1 + 4 = 14 characters and passes; with an
  // empty id the size is 13 and fails.
  if (!path.starts_with(prefix) || !path.ends_with(".enc") || path.size() <= prefix.size() + 4) return std::nullopt;
  const std::string_view id = path.substr(prefix.size(), path.size() - prefix.size() - 4);
  if (id.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(id);
}

std::string attachmentFilePath(std::string_view id) { return "assets/a_" + std::string(id) + ".enc"; }

std::optional<std::string> attachmentIdOfSrc(std::string_view src) {
  if (!src.starts_with(kAttachmentSrcPrefix) || src.size() == kAttachmentSrcPrefix.size()) return std::nullopt;
  const std::string_view id = src.substr(kAttachmentSrcPrefix.size());
  if (id.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(id);
}

namespace {

void collectAttachments(const Json& node, std::vector<std::string>& ids, int depth) {
  // The limit bounds the recursion: nodes deeper than 200 are passed over without an error.
  if (depth > 200 || !node.is_object()) return;
  if (stringField(node, "type") == "image" && node.contains("attrs")) {
    if (const auto src = stringField(node["attrs"], "src")) {
      if (const auto id = attachmentIdOfSrc(*src)) ids.push_back(*id);
    }
  }
  if (const auto content = node.find("content"); content != node.end() && content->is_array()) {
    for (const Json& child : *content) collectAttachments(child, ids, depth + 1);
  }
}

}  // namespace

std::vector<std::string> attachmentsNamedBy(const Json& document) {
  std::vector<std::string> ids;
  collectAttachments(document, ids, 0);
  return ids;
}

std::string sealAttachmentFile(std::string_view plaintext, const SecretBytes& masterKey) {
  const SecretBytes key = generateKey();
  const SecretBytes wrapped = sealBytes(key.view(), masterKey);
  std::string file(kMagic);
  file += static_cast<char>(kFormatVersion);
  // The length takes two bytes, high byte first, as openAttachment reads it back.
  file += static_cast<char>(wrapped.size() >> 8);
  file += static_cast<char>(wrapped.size() & 0xff);
  file += wrapped.view();
  file += sealBytes(plaintext, key).view();
  return file;
}

Attachment openAttachment(std::string_view id, std::string_view file, const SecretBytes& masterKey) {
  if (file.size() < kPrefixBytes || !file.starts_with(kMagic)) throw FormatError(kInvalidAttachment);
  if (static_cast<unsigned char>(file[4]) != kFormatVersion) throw FormatError(kInvalidAttachment);
  const size_t wrappedLength = bigEndian(file, 5, 2);
  if (kPrefixBytes + wrappedLength >= file.size()) throw FormatError(kInvalidAttachment);
  const SecretBytes key = openSealedBytes(file.substr(kPrefixBytes, wrappedLength), masterKey);
  if (key.size() != kKeyBytes) throw FormatError(kInvalidAttachment);
  SecretBytes plaintext = openSealedBytes(file.substr(kPrefixBytes + wrappedLength), key);
  const std::string_view bytes = plaintext.view();
  if (bytes.size() < 4) throw FormatError(kInvalidAttachment);
  const size_t headerLength = bigEndian(bytes, 0, 4);
  // At least 4 bytes are there, so the subtraction cannot wrap. The header may fill the rest,
  // which leaves an empty content.
  if (headerLength > bytes.size() - 4) throw FormatError(kInvalidAttachment);
  Json header;
  try {
    header = parseJson(bytes.substr(4, headerLength), "The attachment header");
  } catch (const FormatError&) {
    throw FormatError(kInvalidAttachment);
  }
  const auto headerId = stringField(header, "id");
  const auto type = stringField(header, "type");
  const auto name = stringField(header, "name");
  const auto size = numberField(header, "size");
  if (!headerId || !type || !name || !size) throw FormatError(kInvalidAttachment);
  // The id inside the sealed header is compared, so a file moved to another attachment's path is
  // noticed.
  if (*headerId != id) throw FormatError("Attachment file belongs to another attachment");
  const size_t offset = 4 + headerLength;
  if (*size != static_cast<double>(bytes.size() - offset)) throw FormatError(kInvalidAttachment);
  return {*headerId, *type, *name, SecretBytes(bytes.data() + offset, bytes.size() - offset)};
}

}  // namespace zarel::vaultformat
