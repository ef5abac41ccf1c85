/*
 * Covers the clipboard work that needs no desktop: a service whose writes throw a CommandError,
 * the marks that go beside a secret, and the lifetime read from the settings store. The lifetime
 * lookup answers a failed read or an unusable value with the default.
 */
#include "clipboard/clipboard_service.h"

#include "main/command_error.h"
#include "store/key_value_store.h"

namespace zarel {

namespace {

constexpr const char* kClipboardUnavailable = "Clipboard unavailable";

}  // namespace

void NoClipboard::writeText(const std::string&, const std::optional<std::string>&) {
  throw CommandError(kClipboardUnavailable);
}

void NoClipboard::writeSecret(const std::string&, std::chrono::seconds) {
  throw CommandError(kClipboardUnavailable);
}

ClipboardService& unavailableClipboard() {
  // A function-local static, so the reference handed out stays valid until the program exits.
  static NoClipboard none;
  return none;
}

std::vector<std::pair<std::string, std::string>> secretClipboardMarks() {
#ifdef _WIN32
  // Registered clipboard formats Windows reads; a DWORD 0 says "no".
  const std::string no(4, '\0');
  return {{"application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\"", "1"},
          {"application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\"", no},
          {"application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\"", no}};
#else
  return {{"x-kde-passwordManagerHint", "secret"}};
#endif
}

std::chrono::seconds secretClipboardLifetime(const KeyValueStore& store) {
  nlohmann::json value;
  try {
    value = store.getValue(kClipboardClearSecondsKey);
  } catch (const std::exception&) {
    return kDefaultSecretLifetime;
  }
  // Rejects null, the text "30" and the floating-point 30.0 alike.
  if (!value.is_number_integer()) return kDefaultSecretLifetime;
  const auto seconds = value.get<long long>();
  // Both ends are allowed: 0 and 3600 are kept, while -1 and 3601 give the default of 30.
  if (seconds < 0 || seconds > kLongestSecretLifetime.count()) return kDefaultSecretLifetime;
  return std::chrono::seconds(seconds);
}

}  // namespace zarel
