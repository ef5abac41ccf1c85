// The workspace: its file's sealed record, and the decrypted data the export
// withholds secrets from.
#include <cstdint>
#include <string_view>

#include "vaultformat/sealing.h"
#include "vaultformat/vault_reader.h"
#include "vaultformat/workspace_secrets.h"

using namespace zarel::vaultformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    parseWorkspaceFile(text);
  } catch (const FormatError&) {
  }
  Json workspace = Json::parse(text, nullptr, false);
  if (!workspace.is_discarded()) withholdWorkspaceSecrets(workspace, "[secret not exported]");
  return 0;
}
