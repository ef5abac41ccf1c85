#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vaultformat/json_text.h"
#include "vaultformat/secret_bytes.h"

namespace zarel::vaultformat {

// Attachment files ("assets/a_<id>.enc"): a file a document shows, sealed
// under a key of its own that the file carries wrapped under the master key.
//   0      4  "ZATT"
//   4      1  format version 1
//   5      2  K, big-endian: the length of the wrapped key
//   7      K  the attachment key, sealed bytes under the master key
//   7 + K     the content, sealed bytes under the attachment key, whose
//             plaintext is a 4-byte big-endian header length M, M bytes of
//             UTF-8 JSON {"id", "type", "name", "size"}, then the content.
struct Attachment {
  std::string id;
  std::string type;
  std::string name;
  // The content bytes: an image or another file the user added, in clear.
  SecretBytes content;
};

// The id of "assets/a_<id>.enc", or nullopt.
std::optional<std::string> attachmentIdOfPath(std::string_view path);
std::string attachmentFilePath(std::string_view id);

// A document names an attachment by an image whose `src` is "zarel-attachment:" and its id.
inline constexpr std::string_view kAttachmentSrcPrefix = "zarel-attachment:";
std::optional<std::string> attachmentIdOfSrc(std::string_view src);

// The attachments a document's images name, in document order.
std::vector<std::string> attachmentsNamedBy(const Json& document);

// An attachment file around `plaintext` (the header length, the header and the
// content), sealed under a fresh key wrapped under the master key, as the app writes one.
std::string sealAttachmentFile(std::string_view plaintext, const SecretBytes& masterKey);

// Opens the file of attachment `id`; a file of another attachment (its header
// names another id) or with a wrong content length fails too. Throws FormatError.
Attachment openAttachment(std::string_view id, std::string_view file, const SecretBytes& masterKey);

}  // namespace zarel::vaultformat
