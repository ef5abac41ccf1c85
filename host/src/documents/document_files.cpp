#include "documents/document_files.h"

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

// False only when the file is really absent; any other failure to look is
// an error, not a reason to answer "missing".
bool fileExists(const fs::path& file) {
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (ec) throw CommandError(osErrorText(ec));
  return exists;
}

}  // namespace

bool DocumentFiles::isValidId(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

fs::path DocumentFiles::folder() const {
  const fs::path dir = resolveAppDataDir_() / kDocumentsFolderName;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw CommandError(osErrorText(ec));
  return dir;
}

fs::path DocumentFiles::fileFor(std::string_view id) const {
  return folder() / (std::string(id) + ".md");
}

void DocumentFiles::save(std::string_view id, std::string_view content) const {
  checkId(id);
  writeAtomic(fileFor(id), content);
}

std::optional<std::string> DocumentFiles::get(std::string_view id) const {
  checkId(id);
  const fs::path file = fileFor(id);
  if (!fileExists(file)) return std::nullopt;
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
  if (!fileExists(source)) {
    writeAtomic(target, "");
    return;
  }
  // Copying a file onto itself would truncate it before reading it.
  if (sourceId == targetId) return;
  ensureParentDir(target);
  std::error_code ec;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) throw CommandError(osErrorText(ec));
}

}  // namespace zarel
