// A whole vault folder made from the input and sealed with fixed keys, then
// checked and exported: the checker and the exporter meet any manifest,
// journal, workspace, sync conflicts, attachment and documents the decryption
// lets through. The input is the plaintexts of the manifest, the journal, the
// workspace, a conflict store, an attachment, and then each document,
// separated by zero bytes; the harness seals them so that they open (every
// entry's document key is the fixed one).
#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_keys.h"
#include "vaultformat/attachment_file.h"
#include "vaultformat/manifest.h"
#include "vaultformat/sealing.h"
#include "vaultformat/sync_files.h"
#include "vaultformat/vault_check.h"
#include "vaultformat/vault_export.h"
#include "vaultformat/vault_reader.h"

namespace fs = std::filesystem;
using namespace zarel::vaultformat;
using zarel::fuzzing::documentKey;
using zarel::fuzzing::masterKey;

namespace {

const fs::path& scratch() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "zarel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return path;
}

void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string_view> parts(std::string_view input) {
  std::vector<std::string_view> split;
  for (size_t start = 0;;) {
    const size_t end = input.find('\0', start);
    split.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return split;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (sodium_init() < 0) return 0;
  const std::vector<std::string_view> input = parts({reinterpret_cast<const char*>(data), size});
  const fs::path vault = scratch() / "vault";
  fs::remove_all(scratch());
  fs::create_directories(vault);
  put(vault / kConfigFile, R"({"version":1,"vaultId":"fuzz","kdf":{"salt":"00000000000000000000000000000000","params":{"memory":8,"iterations":1}}})");

  Json manifest = Json::parse(input[0], nullptr, false);
  std::vector<std::string> files;
  if (manifest.is_object() && manifest.contains("docs") && manifest["docs"].is_object()) {
    const std::string wrapped = toBase64(sealBytes(documentKey().view(), masterKey()).view());
    for (auto& [id, entry] : manifest["docs"].items()) {
      if (!entry.is_object()) continue;
      entry["docKeyEnc"] = wrapped;
      const auto file = stringField(entry, "file");
      if (file && documentIdOfPath(*file) == id) files.push_back(*file);
    }
  }
  const SecretBytes sealedManifest = sealBytes(manifest.is_discarded() ? std::string(input[0]) : manifest.dump(), masterKey());
  put(vault / kManifestFile, sealedManifest.view());
  if (input.size() > 1) {
    Json journal = Json::parse(input[1], nullptr, false);
    if (journal.is_object()) journal["base"] = sealedNonceHex(sealedManifest.view());
    const SecretBytes key = deriveSubKey(masterKey(), kJournalKeyContext);
    put(vault / kJournalFile, sealBytes(journal.is_discarded() ? std::string(input[1]) : journal.dump(), key).view());
  }
  if (input.size() > 2) {
    const SealedText sealed = sealText(input[2], deriveSubKey(masterKey(), kWorkspaceKeyContext));
    put(vault / kWorkspaceDataFile, Json{{"nonce", sealed.nonce}, {"ciphertext", sealed.ciphertext}}.dump());
  }
  if (input.size() > 3) {
    const SecretBytes key = deriveSubKey(masterKey(), kConflictsContext);
    put(vault / "sync/conflicts-fuzz.enc", sealBytes(input[3], key).view());
  }
  if (input.size() > 4) {
    put(vault / "assets/a_fuzz-attachment.enc", sealAttachmentFile(input[4], masterKey()));
  }
  for (size_t i = 5; i < input.size() && i - 5 < files.size(); ++i) {
    put(vault / files[i - 5], sealBytes(input[i], documentKey()).view());
  }

  checkVault(VaultFolder(vault), masterKey());
  try {
    exportVault(VaultFolder(vault), masterKey(), scratch() / "out", {.includeSecrets = (size & 1) != 0});
  } catch (const FormatError&) {
  }
  return 0;
}
