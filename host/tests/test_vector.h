#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "vaultformat/secret_bytes.h"

namespace zarel::testing {

// The committed test vault (tests/fixtures/test-vector), which the app wrote
// through zarel-bridge, and what it holds in clear (expected.json).
struct TestVector {
  std::filesystem::path vault;
  std::string password;
  std::string recoveryKey;
  nlohmann::json expected;
};
const TestVector& testVector();

// The test vault's master key, derived once for all tests.
const vaultformat::SecretBytes& testVectorMasterKey();

// A copy of the test vault in `folder`, for tests that change it.
void copyTestVector(const std::filesystem::path& folder);

// The id of the expected document whose tree path ends in `name`.
std::string testVectorDocument(const std::string& name);

// Decrypts "manifest.enc", lets `change` edit it and seals it again.
void resealManifest(const std::filesystem::path& vault, const std::function<void(nlohmann::json&)>& change);

// Seals a document record {version 1, meta, content} under the document's key into its file.
void writeDocumentFile(const std::filesystem::path& vault, const std::string& id, const std::string& content,
                       double updatedAt);

}  // namespace zarel::testing
