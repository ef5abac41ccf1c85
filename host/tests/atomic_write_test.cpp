/*
 * Exercises atomic file replacement on real files in temporary folders. Most tests go through
 * writeAtomic as a whole; one drives AtomicFileWriter by hand, because it has to see the
 * temporary's name before the commit. Where a name or a collision matters, a lambda clock fixes
 * the millisecond suffix so that the result is predictable. The checks look at what is left on
 * disk: content, permissions and stray temporaries.
 */
#include "vault/atomic_write.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <csignal>

#include "main/command_error.h"
#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using testing::permissionsOf;
using testing::readFile;
using testing::snapshotTree;
using testing::TempDir;
using testing::writeFile;

// Looks for the ".tmp." that stands between a target's name and its milliseconds. A target whose
// own name contains that text would count as a leftover too.
bool anyTemporaryLeft(const fs::path& dir) {
  for (const auto& [name, content] : snapshotTree(dir)) {
    if (name.find(".tmp.") != std::string::npos) return true;
  }
  return false;
}

TEST(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporary) {
  TempDir dir;
  // `sub` does not exist yet, so the first write also has to create the parent folder.
  const fs::path target = dir.path() / "sub" / "index.json";
  writeAtomic(target, "first");
  writeAtomic(target, "second");
  EXPECT_EQ(readFile(target), "second");
  EXPECT_FALSE(anyTemporaryLeft(dir.path()));
}

TEST(AtomicWrite, TemporaryIsASiblingNamedWithTheMillisecondsAndNeverShared) {
  TempDir dir;
  const fs::path target = dir.path() / "index.json";
  // Another writer holds this millisecond's name: ours must not touch it.
  writeFile(dir.path() / "index.json.tmp.1700000000000", "someone else's");
  writeAtomic(target, "ours", kSharedFileMode, [] { return std::chrono::milliseconds(1700000000000); });
  EXPECT_EQ(readFile(target), "ours");
  EXPECT_EQ(readFile(dir.path() / "index.json.tmp.1700000000000"), "someone else's");
  // With ...000 taken, the writer moves on to ...001; its absence shows that this fallback name
  // was renamed onto the target and not left behind.
  EXPECT_FALSE(fs::exists(dir.path() / "index.json.tmp.1700000000001"));
}

// Every name the file system takes (up to 255 bytes), in ASCII and in
// three-byte characters, is written, replaced and leaves no temporary.
TEST(AtomicWrite, NamesUpToTheFileSystemLimitAreWritten) {
  std::string chinese;
  for (int i = 0; i < 84; ++i) chinese += "\xE6\x96\x87";  // 252 bytes
  // The suffix is ".tmp." plus 13 digits, 18 bytes. 237 + 18 = 255 still fits whole, 238 is the
  // first length that needs shortening, and 255 leaves no room at all.
  const std::vector<std::string> names = {std::string(237, 'a'), std::string(238, 'b'), std::string(255, 'c'),
                                          chinese, chinese + "xy"};
  for (const std::string& name : names) {
    TempDir dir;
    writeAtomic(dir.path() / name, "first");
    writeAtomic(dir.path() / name, "second");
    EXPECT_EQ(readFile(dir.path() / name), "second") << name.size();
    EXPECT_EQ(snapshotTree(dir.path()).size(), 1u) << name.size();
  }
}

TEST(AtomicWrite, ALongNameGetsAShortenedTemporaryCutAtACharacter) {
  TempDir dir;
  // Declared before the writers, so it is destroyed after them and the descriptor they were given
  // outlives them.
  UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  std::string name;
  for (int i = 0; i < 84; ++i) name += "\xE6\x96\x87";
  name += "x";  // 253 bytes
  const auto clock = [] { return std::chrono::milliseconds(1700000000000); };
  // The temporary in use is taken: the next one moves on, shortened alike.
  AtomicFileWriter first(folder.get(), name, kSharedFileMode, clock);
  AtomicFileWriter second(folder.get(), name, kSharedFileMode, clock);
  // 253 - 18 = 235 is 78 characters of three bytes and one stray byte, so the cut falls back to 78
  // * 3 = 234.
  const std::string front = name.substr(0, 234);  // 253 - 18 bytes would cut the 79th character
  EXPECT_EQ(first.temporaryName(), front + ".tmp.1700000000000");
  EXPECT_EQ(second.temporaryName(), front + ".tmp.1700000000001");
  second.write("kept");
  second.commit();
  EXPECT_EQ(readFile(dir.path() / name), "kept");
  // A short name keeps the whole name in front of the suffix.
  AtomicFileWriter shortName(folder.get(), "index.json", kSharedFileMode, clock);
  EXPECT_EQ(shortName.temporaryName(), "index.json.tmp.1700000000000");
}

TEST(AtomicWrite, AnInterruptedWriteLeavesTheOldFileIntact) {
  TempDir dir;
  const fs::path target = dir.path() / "doc.enc";
  writeFile(target, "old content");

  // A file-size limit makes the write fail part-way, as a full disk would.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
  // EFBIG, which becomes the "File too large" message checked below.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. The 1 MiB write
  // crosses it after 4096 bytes.
  limited.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limited);
  std::string error;
  try {
    writeAtomic(target, std::string(1 << 20, 'x'));
  } catch (const CommandError& e) {
    error = e.what();
  }
  // Limit and handler belong to the whole process, so both are put back before the checks and
  // before later tests write files.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(readFile(target), "old content");
  EXPECT_FALSE(anyTemporaryLeft(dir.path()));
}

TEST(AtomicWrite, NewFilesGetTheModeAskedForAndAReplacedFileKeepsItsOwn) {
  TempDir dir;
  writeAtomic(dir.path() / "private.json", "{}", kPrivateFileMode);
  EXPECT_EQ(permissionsOf(dir.path() / "private.json"), 0600u);

  const fs::path chosen = dir.path() / "chosen.md";
  writeFile(chosen, "old");
  ASSERT_EQ(::chmod(chosen.c_str(), 0640), 0);
  // The mode asked for counts only for new files: 0640 survives a request for the private mode
  // here, and 0600 is not widened by the shared mode below.
  writeAtomic(chosen, "new", kPrivateFileMode);
  EXPECT_EQ(permissionsOf(chosen), 0640u);
  writeAtomic(dir.path() / "private.json", "{\"a\":1}", kSharedFileMode);
  EXPECT_EQ(permissionsOf(dir.path() / "private.json"), 0600u);
  EXPECT_EQ(readFile(chosen), "new");
}

TEST(AtomicWrite, RejectsTargetsWithoutParentOrName) {
  TempDir dir;
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check
          // the type.
          writeAtomic("plain-name", "x");
        } catch (const CommandError& e) {
          EXPECT_STREQ(e.what(), "Missing parent path");
          throw;
        }
      },
      CommandError);
  EXPECT_THROW(
      {
        try {
          writeAtomic(dir.path() / "sub" / "..", "x");
        } catch (const CommandError& e) {
          EXPECT_STREQ(e.what(), "Invalid filename");
          throw;
        }
      },
      CommandError);
}

TEST(AtomicWrite, ClockBeforeTheEpochFailsWithoutWriting) {
  TempDir dir;
  // A negative count of milliseconds gives no usable suffix, so the call must fail before the
  // target appears.
  EXPECT_THROW(writeAtomic(dir.path() / "a", "x", kSharedFileMode, [] { return std::chrono::milliseconds(-5); }),
               CommandError);
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
}

}  // namespace
}  // namespace zarel
