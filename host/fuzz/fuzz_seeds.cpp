// Writes the fuzz targets' first inputs from the committed test vault:
// its files, their plaintexts, and those plaintexts sealed with the fuzz keys.
//
//   fuzz_seeds TEST_VECTOR_DIR CORPUS_DIR
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "fuzz_keys.h"
#include "vaultformat/manifest.h"
#include "vaultformat/sealing.h"
#include "vaultformat/vault_config.h"
#include "vaultformat/vault_reader.h"

namespace fs = std::filesystem;
using namespace zarel::vaultformat;

namespace {

// Binary mode keeps the bytes of sealed files unchanged. A file that cannot be opened gives an
// empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// One counter runs across all targets, so the order of the add calls fixes the names: vault_config
// gets seed-1, sealed_bytes seed-2 and seed-3, journal seed-4. A second run on the same input
// writes the same names again.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}
  void add(const std::string& target, std::string_view bytes) {
    const fs::path folder = root_ / target;
    fs::create_directories(folder);
    std::ofstream(folder / ("seed-" + std::to_string(++count_)), std::ios::binary) << bytes;
  }

 private:
  fs::path root_;
  int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || sodium_init() < 0) {
    std::cerr << "usage: fuzz_seeds TEST_VECTOR_DIR CORPUS_DIR\n";
    return 2;
  }
  const fs::path vector = argv[1];
  const VaultFolder folder(vector / "vault");
  Corpus corpus(argv[2]);
  std::string password = slurp(vector / "password.txt");
  // The password is the first line without its newline. The file must hold a newline, since resize
  // cannot take npos.
  password.resize(password.find('\n'));
  const std::string configText = *folder.read(kConfigFile);
  corpus.add("vault_config", configText);
  // This is the test vault's own key, used for opening what the vault holds;
  // zarel::fuzzing::masterKey() is the one the seeds are sealed with.
  const SecretBytes masterKey = unlockWithPassword(parseVaultConfig(configText), password);

  const std::string manifestSealed = *folder.read(kManifestFile);
  const Json manifest = openManifest(manifestSealed, masterKey);
  // The manifest opens with the master key itself, the journal with a subkey derived from it.
  const std::string journalPlain(
      openSealedBytes(*folder.read(kJournalFile), deriveSubKey(masterKey, kJournalKeyContext)).view());
  const std::string workspaceFile = *folder.read(kWorkspaceDataFile);
  const std::string workspacePlain = openWorkspaceData(workspaceFile, masterKey).dump();
  corpus.add("sealed_bytes", manifestSealed);
  // The stored manifest is sealed under the vault's key and the harness refuses it; this copy
  // opens there and reaches the parsing behind the decryption.
  corpus.add("sealed_bytes", sealBytes(manifest.dump(), zarel::fuzzing::masterKey()).view());
  // JSON output escapes control characters, so the first zero byte is the separator the journal
  // target splits at.
  corpus.add("journal", manifest.dump() + '\0' + journalPlain);
  corpus.add("workspace", workspaceFile);
  corpus.add("workspace", workspacePlain);

  // A conflict store with a conflict and a dropped version, and an attachment's plaintext (header and content).
  const std::string conflicts = R"({"version":1,"vaultId":"fuzz","conflicts":[{"kind":"document","docId":"d","relativePath":"docs/d_d.enc","localRevision":"l","remoteRevision":"r","localContent":"a","remoteContent":"b","detectedAt":1,"reason":"x"}],"dropped":[{"key":"item:i","kind":"workspace","label":"L","value":{"templateId":"database","fields":{"password":"p"}},"droppedAt":2}]})";
  const std::string header = R"({"id":"fuzz-attachment","type":"image/png","name":"a.png","size":3})";
  // The header's length stands in four bytes, highest first. It is 67 here, so only the last byte
  // is set, and the content "PNG" has the 3 bytes the header's size names.
  std::string attachment = {0, 0, 0, static_cast<char>(header.size())};
  attachment += header + "PNG";
  corpus.add("attachment", attachment);
  std::string whole = manifest.dump() + '\0' + journalPlain + '\0' + workspacePlain + '\0' + conflicts + '\0' + attachment;
  const LoadedManifest loaded = loadManifest(folder, masterKey);
  // Each document is opened with its own unwrapped key, then serves three targets: the plaintext,
  // the content string inside it, and the plaintext sealed again under the fixed document key that
  // the sealed_bytes target opens with.
  for (const auto& [id, entry] : loaded.storedManifest["docs"].items()) {
    const SecretBytes key = unwrapDocumentKey(entry, masterKey);
    const std::string plain(openSealedBytes(*folder.read(entry["file"]), key).view());
    corpus.add("document", plain);
    corpus.add("content", parseDocument(plain).content);
    corpus.add("sealed_bytes", sealBytes(plain, zarel::fuzzing::documentKey()).view());
    whole += '\0' + plain;
  }
  corpus.add("vault_folder", whole);
  return 0;
}
