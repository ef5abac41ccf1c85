#pragma once

#include <filesystem>
#include <string_view>

namespace zarel {

enum class FileAccess {
  // As the user's file-creation mask allows.
  Usual,
  // Readable and writable by the owner alone (0600), an existing file too.
  OwnerOnly,
};

// Creates or truncates the file and writes `bytes` in place, for files the
// user picked in a save dialog (no temporary sibling appears beside them).
// Errors: OS error text.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes,
                    FileAccess access = FileAccess::Usual);

}  // namespace zarel
