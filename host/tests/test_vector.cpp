#include "test_vector.h"

#include <stdexcept>

#include "test_support.h"
#include "vaultformat/manifest.h"
#include "vaultformat/sealing.h"
#include "vaultformat/vault_config.h"
#include "vaultformat/vault_reader.h"

namespace zarel::testing {

namespace fs = std::filesystem;
using namespace vaultformat;

namespace {

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

const TestVector& testVector() {
  static const TestVector vector = [] {
    const fs::path root = ZAREL_TEST_VECTOR_DIR;
    return TestVector{root / "vault", firstLine(readFile(root / "password.txt")),
                      firstLine(readFile(root / "recovery-key.txt")),
                      nlohmann::json::parse(readFile(root / "expected.json"))};
  }();
  return vector;
}

const SecretBytes& testVectorMasterKey() {
  static const SecretBytes key = [] {
    const TestVector& vector = testVector();
    return unlockWithPassword(readVaultConfig(VaultFolder(vector.vault)), vector.password);
  }();
  return key;
}

void copyTestVector(const fs::path& folder) {
  fs::copy(testVector().vault, folder, fs::copy_options::recursive);
}

std::string testVectorDocument(const std::string& name) {
  for (const auto& document : testVector().expected["documents"]) {
    const auto& path = document["treePath"];
    if (path.is_array() && !path.empty() && path.back() == name) return document["id"];
  }
  throw std::runtime_error("No document " + name + " in the test vault");
}

void resealManifest(const fs::path& vault, const std::function<void(nlohmann::json&)>& change) {
  const SecretBytes& key = testVectorMasterKey();
  nlohmann::json manifest = openManifest(readFile(vault / kManifestFile), key);
  change(manifest);
  writeFile(vault / kManifestFile, std::string(sealBytes(manifest.dump(), key).view()));
}

void writeDocumentFile(const fs::path& vault, const std::string& id, const std::string& content, double updatedAt) {
  VaultFolder folder(vault);
  const nlohmann::json docs = loadManifest(folder, testVectorMasterKey()).manifest["docs"];
  const nlohmann::json& entry = docs.at(id);
  const SecretBytes documentKey = unwrapDocumentKey(entry, testVectorMasterKey());
  const nlohmann::json record{{"version", 1}, {"meta", {{"title", ""}, {"updatedAt", updatedAt}}}, {"content", content}};
  writeFile(vault / entry["file"].get<std::string>(), std::string(sealBytes(record.dump(), documentKey).view()));
}

}  // namespace zarel::testing
