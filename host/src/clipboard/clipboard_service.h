#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarel {

class KeyValueStore;

// The system clipboard as the commands write to it.
class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  // Plain text, with an HTML form beside it when `html` is given.
  virtual void writeText(const std::string& text, const std::optional<std::string>& html) = 0;
  // A secret, marked with `secretClipboardMarks()`. After `clearAfter` the
  // clipboard is emptied, unless something else was put on it since; zero
  // leaves it there.
  virtual void writeSecret(const std::string& text, std::chrono::seconds clearAfter) = 0;
};

// Where there is no desktop session (the headless bridge): every write fails
// with "Clipboard unavailable".
class NoClipboard : public ClipboardService {
 public:
  void writeText(const std::string&, const std::optional<std::string>&) override;
  void writeSecret(const std::string&, std::chrono::seconds) override;
};

// Shared by every HostServices that names no clipboard of its own.
ClipboardService& unavailableClipboard();

// The formats that ask clipboard managers to leave a secret alone, as
// (MIME type, content) pairs in Qt's naming: the password-manager hint on
// Linux; on Windows, out of monitoring, history and the cloud clipboard.
std::vector<std::pair<std::string, std::string>> secretClipboardMarks();

// Host setting: whole seconds a copied secret stays on the clipboard, 0 for
// as long as nothing replaces it.
inline constexpr const char* kClipboardClearSecondsKey = "zarel-clipboard-clear-seconds";
inline constexpr std::chrono::seconds kDefaultSecretLifetime{30};
inline constexpr std::chrono::seconds kLongestSecretLifetime{3600};

// The setting, or the default when it is unset, unreadable or not a whole
// number from 0 to the longest lifetime: a copy never fails over it.
std::chrono::seconds secretClipboardLifetime(const KeyValueStore& store);

}  // namespace zarel
