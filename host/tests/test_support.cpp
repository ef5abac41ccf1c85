/*
 * Gives the host tests temporary folders, whole-file reads and writes, and ways to turn disk
 * state, errors and command replies into values that compare with ==. Tests typically write files,
 * take a snapshot, run an action through errorOf and compare again.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "main/command_error.h"

namespace zarel::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zarel-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the pattern holds the real folder name
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

unsigned permissionsOf(const fs::path& path) {
  return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

std::map<std::string, std::string> snapshotTree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string key = fs::relative(entry.path(), root).generic_string();
    tree[key] = entry.is_directory() ? "<dir>" : readFile(entry.path());
  }
  return tree;
}

std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "<no error>";
}

ReplyText asText(const CommandReply& reply) {
  return {reply.ok, reply.ok ? reply.result.dump() : reply.error};
}

}  // namespace zarel::testing
