/*
 * Keeps document bodies as one file per id. Each file operation checks its ids before it builds a
 * path, because building a path already creates the folder. Writes go through the atomic writer
 * with the private file mode, and the folder resolver is called anew for each path.
 */
#include "documents/document_files.h"

#include "main/app_identity.h"
#include "main/command_error.h"
#include "main/utf8.h"
#include "vault/atomic_write.h"
#include "vault/os_error.h"
#include "vault/read_file.h"

namespace zarel {

namespace fs = std::filesystem;

namespace {

void checkId(std::string_view id) {
  if (!DocumentFiles::isValidId(id)) throw CommandError("Invalid document id");
}

}  // namespace

bool DocumentFiles::isValidId(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

fs::path DocumentFiles::folder() const {
  const fs::path dir = resolveAppDataDir_() / kDocumentsFolderName;
  createPrivateFolder(dir);
  return dir;
}

fs::path DocumentFiles::fileFor(std::string_view id) const {
  return folder() / (std::string(id) + ".md");
}

void DocumentFiles::save(std::string_view id, std::string_view content) const {
  checkId(id);
  writeAtomic(fileFor(id), content, kPrivateFileMode);
}

std::optional<std::string> DocumentFiles::get(std::string_view id) const {
  checkId(id);
  const fs::path file = fileFor(id);
  // Tells an absent document apart from one that exists but cannot be read.
  if (!entryExists(file)) return std::nullopt;
  std::string bytes = readFileBytes(file);
  if (!isValidUtf8(bytes)) throw CommandError("stream did not contain valid UTF-8");
  return bytes;
}

void DocumentFiles::remove(std::string_view id) const {
  checkId(id);
  std::error_code ec;
  // An absent file is no error: remove() then reports false and no code.
  fs::remove(fileFor(id), ec);
  if (ec) throw CommandError(osErrorText(ec));
}

void DocumentFiles::copy(std::string_view sourceId, std::string_view targetId) const {
  checkId(sourceId);
  checkId(targetId);
  const fs::path source = fileFor(sourceId);
  const fs::path target = fileFor(targetId);
  if (!entryExists(source)) {
    writeAtomic(target, "", kPrivateFileMode);
    return;
  }
  // The source is read completely before the write begins, so equal ids just rewrite the same
  // content.
  writeAtomic(target, readFileBytes(source), kPrivateFileMode);
}

}  // namespace zarel
