#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "store/key_value_store.h"
#include "vault/atomic_write.h"
#include "vault/unique_fd.h"

namespace zarel {

// File operations inside the vault folder whose root the key-value store
// remembers. Paths are vault-relative (see parseRelativeVaultPath): their
// shape is checked before the root is read. Every path is opened beneath the
// root without following symbolic links, so no operation reaches outside the
// vault; a link inside it is read, replaced, renamed or deleted as the link
// itself. The root must exist and is never created. Paths that name the root
// itself are refused ("Invalid path") by every operation that would write,
// rename or delete it.
class VaultFiles {
 public:
  explicit VaultFiles(const KeyValueStore& store) : store_(store) {}

  // Errors: "Vault root must be an absolute path".
  static void checkRootPath(std::string_view root);

  bool exists(std::string_view relativePath) const;
  void mkdir(std::string_view relativePath) const;
  // A regular file, opened for reading. Errors: path errors, "Not a regular
  // file", OS error text.
  UniqueFd openForReading(std::string_view relativePath) const;
  std::string readBytes(std::string_view relativePath) const;
  std::string readText(std::string_view relativePath) const;
  std::string readBinaryBase64(std::string_view relativePath) const;
  // Atomic: readers see the old bytes or the new ones.
  void writeBytes(std::string_view relativePath, std::string_view bytes) const;
  // The same for bytes that arrive in pieces: the file is replaced when the
  // writer commits. Creates the missing folders on the way.
  std::unique_ptr<AtomicFileWriter> openAtomicWriter(std::string_view relativePath) const;
  void writeText(std::string_view relativePath, std::string_view content) const;
  void writeBinaryBase64(std::string_view relativePath, std::string_view base64) const;
  void rename(std::string_view fromRelativePath, std::string_view toRelativePath) const;
  // Removes a file, link or folder tree, then the parent folders it left
  // empty, never the root.
  void remove(std::string_view relativePath) const;

 private:
  std::filesystem::path root() const;

  const KeyValueStore& store_;
};

}  // namespace zarel
