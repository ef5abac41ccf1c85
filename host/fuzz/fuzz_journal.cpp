// The decrypted manifest and journal: normalising, and replaying any
// journal on any manifest. The input is the manifest, a zero byte, the journal.
#include <cstdint>
#include <string_view>

#include "vaultformat/manifest.h"
#include "vaultformat/sealing.h"

using namespace zarel::vaultformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const Json raw = Json::parse(input.substr(0, split), nullptr, false);
  Json manifest = normalizeManifest(raw.is_discarded() ? Json() : raw);
  if (split == std::string_view::npos) return 0;
  const Json journal = Json::parse(input.substr(split + 1), nullptr, false);
  if (journal.is_discarded()) return 0;
  try {
    const JournalRecord record = parseJournal(journal);
    if (const Json* changes = changesToReplay(record, record.base)) applyChanges(manifest, *changes);
  } catch (const FormatError&) {
  }
  return 0;
}
