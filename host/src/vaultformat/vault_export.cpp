/*
 * Writes the contents of an opened vault as plain files into a new folder. exportVault builds
 * everything in a hidden staging folder next to the destination and renames it into place as the
 * last step, so an export that throws leaves no destination behind. ExportFolder hands out unique
 * names and writes files, TreePlacer maps the document tree to folders, and DocumentExporter opens
 * the secrets inside documents. Attachments go before documents, because documents link to their
 * exported paths, and the index goes last, because it lists what was written. A document,
 * attachment or sync file that fails with a FormatError becomes a problem in the report, and the
 * rest goes on.
 */
#include "vaultformat/vault_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "vaultformat/attachment_file.h"
#include "vaultformat/markdown_export.h"
#include "vaultformat/sealed_values.h"
#include "vaultformat/sealing.h"
#include "vaultformat/sync_files.h"
#include "vaultformat/vault_reader.h"
#include "vaultformat/workspace_secrets.h"

namespace zarel::vaultformat {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDocumentsFolder = "documents";
constexpr const char* kUnlistedFolder = "not in the tree";
// The names at the top of the export are fixed and not allocated. They cannot clash with allocated
// ones, which go below "documents", "attachments" or "sync".
constexpr const char* kIndexFile = "index.json";
constexpr const char* kPackageFile = "dev-workspace-package.json";
constexpr const char* kAttachmentsFolder = "attachments";
constexpr const char* kSyncFolder = "sync";
// Stays well under the 255 bytes common file systems allow for a name, which leaves room for "
// (2)" and an extension.
constexpr size_t kMaxNameBytes = 120;

// The reason is read from errno as it stands at the call, as in "Cannot make documents: No space
// left on device".
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// --- names --------------------------------------------------------------------------------------

// A document or folder name as one file name that any common system accepts.
std::string safeName(std::string_view name) {
  // "a/b: c. " becomes "a_b_ c": refused characters turn into underscores, then trailing spaces
  // and dots go. Names such as "." and ".." lose everything that way and end as "Untitled", so
  // neither can come out as a path step.
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // A zero byte is caught by the first test; strchr would also match it, against the end of its
    // list. Bytes from 0x80 up pass, which keeps UTF-8 names readable.
    const bool refused = byte < 0x20 || byte == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
    out += refused ? '_' : c;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  size_t start = 0;
  while (start < out.size() && out[start] == ' ') ++start;
  out.erase(0, start);
  if (out.size() > kMaxNameBytes) {
    // The cut moves back while the first dropped byte is a UTF-8 continuation byte, so no
    // character is split. With a three-byte character at bytes 119 to 121, byte 120 is a
    // continuation, byte 119 is not, and 119 bytes remain.
    size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty()) return "Untitled";
  // Windows reserves these device names with an extension too, so only the part before the first
  // dot is compared: "con.txt" becomes "_con.txt".
  std::string upper = out.substr(0, out.find('.'));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::set<std::string> kReserved{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                               "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                               "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  return kReserved.contains(upper) ? "_" + out : out;
}

// Works byte by byte. In the C locale only A to Z change, so accented letters that differ in case
// stay different.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool endsWithFolded(std::string_view text, std::string_view suffix) {
  // Only the text is folded, so the suffix has to be given in lower case. The size test comes
  // first because the subtraction would otherwise wrap.
  return text.size() >= suffix.size() && folded(text.substr(text.size() - suffix.size())) == suffix;
}

// --- the folder being written ---------------------------------------------------------------------

class ExportFolder {
 public:
  // Paths given to the methods are relative to this root and use "/". Folders and files are made
  // for the owner alone, since they hold decrypted content.
  explicit ExportFolder(fs::path root) : root_(std::move(root)) {}
  const fs::path& root() const { return root_; }

  // A new name in `parent` ("" for the top): "name.ext", else "name (2).ext" and so on, told apart without regard to case.
  std::string allocate(const std::string& parent, const std::string& name, const std::string& extension) {
    // With "Notes.md" taken, a request for "notes" and ".md" gives "notes (2).md".
    for (int n = 1;; ++n) {
      const std::string candidate = n == 1 ? name + extension : name + " (" + std::to_string(n) + ")" + extension;
      const std::string path = parent.empty() ? candidate : parent + "/" + candidate;
      // The insertion both tests and reserves the name. Nothing is made on disk here, so the
      // caller still has to write the file or make the folder.
      if (taken_.insert(folded(path)).second) return path;
    }
  }

  void makeFolder(const std::string& path) {
    // Only one level is made, so the parent must exist already. A folder that is there already is
    // accepted, which lets exportSyncVersions ask for its folder again after a failed first file.
    if (::mkdir((root_ / path).c_str(), 0700) != 0 && errno != EEXIST) throw FormatError(systemError("Cannot make " + path));
  }

  void write(const std::string& path, std::string_view bytes) {
    // O_EXCL makes an existing file an error instead of overwriting it, and O_NOFOLLOW refuses a
    // symbolic link as the last step of the path.
    const int fd = ::open((root_ / path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw FormatError(systemError("Cannot write " + path));
    size_t written = 0;
    // One call may take only part of the bytes, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated. Empty content skips the loop and leaves an empty file.
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        throw FormatError(systemError("Cannot write " + path));
      }
      written += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0) throw FormatError(systemError("Cannot write " + path));
  }

 private:
  fs::path root_;
  std::unordered_set<std::string> taken_;
};

// The folder of the export, made private next to where it goes, removed unless it is kept.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& out) {
    // The folder sits beside the destination so that the final rename stays within one file
    // system, where it is a single step. For "/backup/mine" it is "/backup/.mine.export-" and six
    // characters.
    std::string pattern = (out.parent_path() / ("." + out.filename().string() + ".export-XXXXXX")).string();
    // mkdtemp puts the chosen characters into `pattern` itself, so the path is taken from there
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw FormatError(systemError("Cannot make a folder next to " + out.string()));
    path_ = pattern;
  }
  ~StagingFolder() {
    if (!kept_) {
      // With an error code, a failed removal is ignored and not thrown, which matters because this
      // may run while another exception unwinds.
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  const fs::path& path() const { return path_; }

  void moveTo(const fs::path& out) {
    // RENAME_NOREPLACE makes the check for an existing destination part of the rename itself, so
    // one that appeared since exportVault looked is an error and is not replaced.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, out.c_str(), RENAME_NOREPLACE) != 0) {
      throw FormatError(systemError("Cannot create " + out.string()));
    }
    // Set only after the rename succeeded; until then the destructor still has the folder to
    // remove.
    kept_ = true;
  }

 private:
  fs::path path_;
  bool kept_ = false;
};

// --- the tree ------------------------------------------------------------------------------------------

class TreePlacer {
 public:
  TreePlacer(const Json& nodes, ExportFolder& folder) : folder_(folder) {
    for (const Json& node : nodes) {
      // The map points into `nodes`, so the manifest has to outlive this object and stay
      // unchanged. Of two nodes with one id the first counts, and a node without an id is skipped.
      if (const auto id = stringField(node, "id")) nodes_.emplace(*id, &node);
    }
  }

  // Where a document goes: a new path for it with `extension`, along the tree.
  std::string placeDocument(const std::string& id, const std::string& extension) {
    const auto node = nodes_.find(id);
    // A document without a node has no name to go by, so its id becomes the file name.
    if (node == nodes_.end()) return folder_.allocate(unlistedFolder(), safeName(id), extension);
    std::string name = safeName(stringField(*node->second, "name").value_or(""));
    // A name that already ends in the extension keeps it ("notes.md" stays "notes.md").
    if (!extension.empty() && endsWithFolded(name, extension) && name.size() > extension.size()) {
      // "Notes.MD" loses its ending here and gets ".md" back from allocate, which gives "Notes.md"
      // and not "Notes.MD.md". A name that is nothing but the extension is left whole, or it would
      // become empty.
      name.resize(name.size() - extension.size());
    }
    return folder_.allocate(parentFolder(*node->second, 0), name, extension);
  }

  // Every folder of the tree, made even when empty, so that the export shows the tree as it is.
  void makeFolders() {
    for (const auto& [id, node] : nodes_) {
      // folderOf makes missing parents on the way, so the unordered walk is fine. Running this
      // before the documents are placed also gives folders the first claim on a name.
      if (stringField(*node, "type") == "folder") folderOf(id, 0);
    }
  }

  // Gives the stored names from the top of the tree down to the node itself, such as "Work",
  // "Plan", without the changes safeName makes. An id that is not in the tree gives an empty list.
  std::vector<std::string> namesOf(const std::string& id) const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    // `seen` ends the walk when a chain of parents comes back to a node already visited.
    for (auto node = nodes_.find(id); node != nodes_.end() && seen.insert(node->first).second;) {
      names.insert(names.begin(), stringField(*node->second, "name").value_or(""));
      const auto parent = stringField(*node->second, "parentId");
      node = parent ? nodes_.find(*parent) : nodes_.end();
    }
    return names;
  }

 private:
  std::string parentFolder(const Json& node, int depth) {
    const auto parent = stringField(node, "parentId");
    if (!parent) return kDocumentsFolder;
    return folderOf(*parent, depth + 1);
  }

  std::string folderOf(const std::string& id, int depth) {
    // A folder's path is looked up once it has been made; allocating it again would give "Work
    // (2)" and split its contents.
    if (const auto made = folders_.find(id); made != folders_.end()) return made->second;
    const auto node = nodes_.find(id);
    // A parent that is not in the tree, or a chain of parents that loops: the top of the export.
    if (node == nodes_.end() || depth > 64) return kDocumentsFolder;
    // The parent comes first, because makeFolder needs it on disk. The type of a node is not
    // looked at, so one that others name as their parent gets a folder even if it is a document.
    const std::string parent = parentFolder(*node->second, depth);
    const std::string path = folder_.allocate(parent, safeName(stringField(*node->second, "name").value_or("")), "");
    folder_.makeFolder(path);
    folders_.emplace(id, path);
    return path;
  }

  std::string unlistedFolder() {
    // Made on first use, so an export whose documents are all in the tree has no such folder. The
    // name is allocated because the tree may hold a folder with the same one.
    if (unlisted_.empty()) {
      unlisted_ = folder_.allocate(kDocumentsFolder, kUnlistedFolder, "");
      folder_.makeFolder(unlisted_);
    }
    return unlisted_;
  }

  ExportFolder& folder_;
  std::unordered_map<std::string, const Json*> nodes_;
  std::unordered_map<std::string, std::string> folders_;
  std::string unlisted_;
};

// --- documents --------------------------------------------------------------------------------------------

// The opened secrets of one document, by the record that seals each.
struct DocumentSecrets {
  // The keys are addresses inside the parsed document, so that document must not be copied, moved
  // or restructured between openSecrets and the conversion to Markdown.
  std::map<const Json*, std::string> markdown;
  // Filled only when secrets are exported; it becomes the file beside a document stored as JSON.
  Json listed = Json::array();
  // Says that the parsed document was changed, so the stored text may no longer be written as it
  // is.
  bool pendingCleared = false;
};

std::string fragmentMarkdown(const std::string& plaintext) {
  const Json fragment = Json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
  // A JSON object is taken for a piece of a document. A secret such as "1234" also parses as JSON,
  // but as a number, so it is escaped as plain text.
  if (!fragment.is_discarded() && fragment.is_object()) return documentToMarkdown(fragment);
  return escapeMarkdownText(plaintext);
}

class DocumentExporter {
 public:
  // The options and the report are held by reference and have to outlive the exporter.
  DocumentExporter(const Json& docs, const SecretBytes& masterKey, const ExportOptions& options, ExportReport& report)
      : keys_(docs, masterKey), options_(options), report_(report) {}

  DocumentKeys& keys() { return keys_; }

  DocumentSecrets openSecrets(const std::string& id, const std::string& path, Json& document) {
    DocumentSecrets secrets;
    // A value can hold pending text and ciphertext at once, so the first part does not return and
    // each part counts for itself in the report.
    forEachSealedValue(document, [&](SealedValue& value) {
      if (value.pending && !stringField(*value.pending, "pendingValue").value_or("").empty()) {
        if (options_.includeSecrets) {
          // The pending text stays in the document too; this entry adds it to the list.
          secrets.listed.push_back({{"secret", value.description}, {"value", (*value.pending)["pendingValue"]}});
          report_.secretsWritten += 1;
        } else {
          (*value.pending)["pendingValue"] = "";
          secrets.pendingCleared = true;
          report_.secretsWithheld += 1;
        }
      }
      if (!value.hasCiphertext()) return;
      // When secrets are withheld no key is looked up and nothing is decrypted; the placeholder
      // stands in for the value in Markdown.
      if (!options_.includeSecrets) {
        secrets.markdown[&value.sealed] = kWithheldSecret;
        report_.secretsWithheld += 1;
        return;
      }
      // A value that names a document is sealed under that document's key; otherwise the key of
      // the document being exported applies.
      const std::string owner = value.documentId.value_or(id);
      try {
        const SecretBytes* key = keys_.find(owner);
        if (!key) throw FormatError("it is sealed under document " + owner + ", whose key this vault does not have");
        const SecretBytes plaintext = openSealedValue(value, *key);
        const std::string text(plaintext.view());
        // A value without a pending record is a chip, whose plaintext may be a document fragment.
        // Other values are plain text: escaped for Markdown, but listed unescaped.
        const bool chip = value.pending == nullptr;
        secrets.markdown[&value.sealed] = "[secret]" + (chip ? fragmentMarkdown(text) : escapeMarkdownText(text)) + "[/secret]";
        secrets.listed.push_back({{"secret", value.description}, {"value", chip ? fragmentMarkdown(text) : text}});
        report_.secretsWritten += 1;
      } catch (const FormatError& failure) {
        // One secret that fails does not stop the document: a placeholder takes its place, and it
        // counts as neither written nor withheld.
        secrets.markdown[&value.sealed] = "[secret: cannot be opened]";
        report_.problems.push_back({Severity::kError, path, "the " + value.description + " cannot be opened: " + failure.what()});
      }
    });
    return secrets;
  }

 private:
  DocumentKeys keys_;
  const ExportOptions& options_;
  ExportReport& report_;
};

struct WrittenDocument {
  std::string path;
  std::string format;
  // Counts the values with ciphertext, whether they were opened, withheld or failed. Legacy
  // content leaves it at 0.
  size_t secrets = 0;
};

// Where each attachment went in the export, by id ("attachments/plan.png").
using ExportedAttachments = std::map<std::string, std::string>;

// `target` (a path of the export) as seen from the file at `from`.
std::string relativeTo(const std::string& from, const std::string& target) {
  // One step up for each slash: from "documents/Work/Plan.md" the target "attachments/plan.png"
  // becomes "../../attachments/plan.png".
  std::string up;
  for (const char c : from) {
    if (c == '/') up += "../";
  }
  return up + target;
}

WrittenDocument writeDocument(ExportFolder& out, TreePlacer& tree, DocumentExporter& exporter, const std::string& id,
                              const std::string& content, const ExportedAttachments& attachments) {
  // Parsing without exceptions gives a discarded value for text that is not JSON, the empty text
  // included. A bare number or string does parse, but it is no document and is treated as legacy
  // content as well.
  Json document = Json::parse(content.begin(), content.end(), nullptr, false);
  const bool editorDocument = !document.is_discarded() && (document.is_object() || document.is_array());
  if (!editorDocument) {
    // Legacy content: the app reads it as HTML; "" is an empty document.
    if (content.empty()) {
      const std::string path = tree.placeDocument(id, ".md");
      out.write(path, "");
      return {path, "markdown"};
    }
    const std::string path = tree.placeDocument(id, ".html");
    out.write(path, content);
    return {path, "stored-html"};
  }
  const std::string file = documentFilePath(id);
  // Runs before the format is chosen, because both formats use the result and because it may clear
  // pending values in `document`.
  DocumentSecrets secrets = exporter.openSecrets(id, file, document);
  if (convertsCleanly(document)) {
    // The path is settled before the conversion, since the image links depend on how deep the file
    // lies.
    const std::string path = tree.placeDocument(id, ".md");
    MarkdownHooks hooks;
    hooks.secretChip = [&secrets](const Json& node) {
      const auto attrs = node.find("attrs");
      // Looks the chip up by the address of its attributes, the same object openSecrets recorded.
      // A chip without an entry gives empty text.
      const auto found = attrs == node.end() ? secrets.markdown.end() : secrets.markdown.find(&*attrs);
      return found == secrets.markdown.end() ? std::string() : found->second;
    };
    // An image kept in the vault points at its file in the export.
    hooks.imageSource = [&](const std::string& src) {
      const auto attachment = attachmentIdOfSrc(src);
      const auto found = attachment ? attachments.find(*attachment) : attachments.end();
      // A source that is no attachment, or one whose attachment was not exported, stays as it is.
      return found == attachments.end() ? src : relativeTo(path, found->second);
    };
    out.write(path, documentToMarkdown(document, hooks));
    return {path, "markdown", secrets.markdown.size()};
  }
  const std::string path = tree.placeDocument(id, ".json");
  // The stored text goes out byte for byte unless a pending value was cleared; then the changed
  // document is written in its place.
  out.write(path, secrets.pendingCleared ? document.dump() : content);
  if (!secrets.listed.empty()) {
    // The 5 is the length of ".json": "Plan (2).json" gets "Plan (2).secrets.json" beside it.
    const std::string sidecar = path.substr(0, path.size() - 5) + ".secrets.json";
    out.write(sidecar, secrets.listed.dump(2) + "\n");
  }
  return {path, "stored-json", secrets.markdown.size()};
}

// --- the workspace -------------------------------------------------------------------------------------------

// Withholds the secret values `withhold` finds in `data`, or, when they are
// exported, counts them on a copy so the report says how many went out in plaintext.
void tallySecrets(Json& data, size_t (*withhold)(Json&, std::string_view), bool include, ExportReport& report) {
  if (!include) {
    // `withhold` replaces the values in `data` and returns how many there were.
    report.secretsWithheld += withhold(data, kWithheldSecret);
    return;
  }
  // Counting also replaces, so it runs on a copy that is then dropped, and `data` keeps its
  // secrets.
  Json counted = data;
  report.secretsWritten += withhold(counted, kWithheldSecret);
}

std::optional<Json> exportWorkspace(const VaultFolder& folder, const SecretBytes& masterKey, ExportFolder& out,
                                    const ExportOptions& options, ExportReport& report, int64_t now) {
  std::optional<std::string> text;
  try {
    text = folder.read(kWorkspaceDataFile);
  } catch (const FormatError& failure) {
    report.problems.push_back({Severity::kError, kWorkspaceDataFile, failure.what()});
    return std::nullopt;
  }
  // A vault without workspace data is no problem to report; the index then has null for the
  // workspace.
  if (!text) return std::nullopt;
  Json data;
  try {
    data = openWorkspaceData(*text, masterKey);
  } catch (const FormatError& failure) {
    report.problems.push_back({Severity::kError, kWorkspaceDataFile, std::string("cannot be opened: ") + failure.what()});
    return std::nullopt;
  }
  Json meta;
  try {
    if (const auto metaText = folder.read(kWorkspaceMetaFile)) meta = parseJson(*metaText, "The project summary");
  } catch (const FormatError&) {
    // The summary is rebuilt from the data below, as the app does.
  }
  if (!meta.is_object()) meta = Json{{"projects", data.value("projects", Json::array())}, {"recentProjectIds", Json::array()}};
  tallySecrets(data, withholdWorkspaceSecrets, options.includeSecrets, report);
  const Json package{{"kind", "dev-workspace-package"}, {"exportedAt", now}, {"meta", meta}, {"workspaceData", data}};
  // A failure to write the package is not caught here or in exportVault, so it ends the whole
  // export, unlike a workspace that cannot be opened.
  out.write(kPackageFile, package.dump(2) + "\n");
  report.workspace = true;
  return package;
}

// --- attachments and sync's kept versions ---------------------------------------------------------------

// Every attachment file, as the file it holds, under "attachments/"; gives the index entries.
Json exportAttachments(const VaultFolder& folder, const std::vector<std::string>& files, const SecretBytes& masterKey,
                       ExportFolder& out, ExportReport& report, ExportedAttachments& exported) {
  Json written = Json::array();
  bool made = false;
  for (const std::string& path : files) {
    const auto id = attachmentIdOfPath(path);
    if (!id) continue;
    try {
      const Attachment attachment = openAttachment(*id, folder.read(path).value_or(""), masterKey);
      // The folder is made once the first attachment has been opened, so a vault without any gets
      // no empty folder.
      if (!made) out.makeFolder(kAttachmentsFolder);
      made = true;
      const std::string name = safeName(attachment.name.empty() ? *id : attachment.name);
      const size_t dot = name.rfind('.');
      // A dot at the start does not begin an extension: ".env" stays whole, while "plan.tar.gz"
      // splits into "plan.tar" and ".gz", so that a second one becomes "plan.tar (2).gz".
      const bool extension = dot != std::string::npos && dot > 0;
      const std::string file = out.allocate(kAttachmentsFolder, extension ? name.substr(0, dot) : name, extension ? name.substr(dot) : "");
      out.write(file, attachment.content.view());
      // Recorded only after the write succeeded, so documents link to files that are really there.
      exported.emplace(*id, file);
      written.push_back({{"id", *id}, {"file", file}, {"type", attachment.type}, {"name", attachment.name},
                         {"size", attachment.content.size()}});
    } catch (const FormatError& failure) {
      report.problems.push_back({Severity::kError, path, std::string("not exported: ") + failure.what()});
    }
  }
  return written;
}

// The versions sync keeps of each device (its open conflicts, both sides, and
// the versions its resolutions dropped), one file per device under "sync/".
Json exportSyncVersions(const VaultFolder& folder, const std::vector<std::string>& files, const SecretBytes& masterKey,
                        ExportFolder& out, const ExportOptions& options, ExportReport& report) {
  Json written = Json::array();
  for (const std::string& path : files) {
    const auto file = syncFileOfPath(path);
    if (!file || file->kind != SyncFileKind::kConflicts) continue;
    try {
      Json stored = openSyncFile(file->kind, folder.read(path).value_or(""), masterKey);
      // A missing list becomes an empty one, so the exported file has both fields either way.
      Json kept{{"device", file->deviceId},
                {"conflicts", stored.is_object() && stored.contains("conflicts") ? stored["conflicts"] : Json::array()},
                {"dropped", stored.is_object() && stored.contains("dropped") ? stored["dropped"] : Json::array()}};
      for (Json& version : kept["dropped"]) {
        if (version.is_object() && version.contains("value")) tallySecrets(version["value"], withholdItemSecrets, options.includeSecrets, report);
      }
      if (written.empty()) out.makeFolder(kSyncFolder);
      const std::string target = out.allocate(kSyncFolder, "conflicts-" + file->deviceId, ".json");
      out.write(target, kept.dump(2) + "\n");
      written.push_back(target);
    } catch (const FormatError& failure) {
      report.problems.push_back({Severity::kError, path, std::string("not exported: ") + failure.what()});
    }
  }
  return written;
}

// Gives null for a missing field, so an index entry has the same fields whatever the manifest
// holds.
Json fieldOf(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  const auto found = record.find(name);
  return found == record.end() ? Json() : *found;
}

int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The documents in the order the tree shows them, then those it does not show:
// of two documents with one name, the first in the tree keeps the name.
std::vector<std::string> inTreeOrder(const Json& manifest) {
  // Both lookups are on a const value and need "docs" and "nodes" to be present.
  const Json& docs = manifest["docs"];
  std::vector<std::string> ids;
  std::unordered_set<std::string> placed;
  for (const Json& node : manifest["nodes"]) {
    const auto id = stringField(node, "id");
    // Folders and nodes without an entry in "docs" drop out here, and `placed` keeps an id that
    // occurs twice from being exported twice.
    if (id && docs.contains(*id) && placed.insert(*id).second) ids.push_back(*id);
  }
  for (const auto& [id, entry] : docs.items()) {
    if (placed.insert(id).second) ids.push_back(id);
  }
  return ids;
}

}  // namespace

ExportReport exportVault(const VaultFolder& folder, const SecretBytes& masterKey, const fs::path& out,
                         const ExportOptions& options, CheckProgress* progress, const std::function<bool()>& cancelled) {
  std::error_code ec;
  // symlink_status does not follow links, so a link that points nowhere also counts as existing.
  // This check gives an early, clear message; the rename at the end decides.
  if (fs::symlink_status(out, ec).type() != fs::file_type::not_found) {
    throw FormatError(out.string() + " already exists: the export goes into a new folder");
  }
  // Loaded before the staging folder is made, so a vault that cannot be opened leaves no trace on
  // disk. `loaded` must outlive the tree and the exporter, which refer to its nodes and documents.
  const LoadedManifest loaded = loadManifest(folder, masterKey);
  // From here on any exception removes the staging folder as it unwinds.
  StagingFolder staging(out);
  ExportFolder written(staging.path());
  ExportReport report;
  const Json& docs = loaded.manifest["docs"];
  written.makeFolder(kDocumentsFolder);
  TreePlacer tree(loaded.manifest["nodes"], written);
  tree.makeFolders();
  DocumentExporter exporter(docs, masterKey, options, report);
  // Taken once, so that the package and the index carry the same time.
  const int64_t now = nowMillis();
  const std::vector<std::string> files = folder.list().files;
  ExportedAttachments exportedAttachments;
  const Json attachments = exportAttachments(folder, files, masterKey, written, report, exportedAttachments);
  Json index = Json::array();
  size_t done = 0;
  for (const std::string& id : inTreeOrder(loaded.manifest)) {
    const Json& entry = docs.at(id);
    // Stands outside the try, so a cancellation ends the export and does not turn into a problem
    // of one document.
    if (cancelled && cancelled()) throw FormatError("The export was cancelled; nothing was written");
    const std::string file = stringField(entry, "file").value_or(documentFilePath(id));
    try {
      // Keeps an entry from exporting another document's file under this id.
      if (documentIdOfPath(file) != id) throw FormatError("its entry names a file that is not this document's");
      const SecretBytes* key = exporter.keys().find(id);
      if (!key) throw FormatError("its document key cannot be opened with the master key");
      std::optional<std::string> sealed = folder.read(file);
      // A move cut short leaves the file at its other place; the app follows it there.
      if (!sealed) sealed = folder.read(file.starts_with("trash/") ? documentFilePath(id) : trashFilePath(id));
      if (!sealed) throw FormatError("its file is missing");
      const DocumentRecord record = openDocument(*sealed, *key);
      const WrittenDocument document = writeDocument(written, tree, exporter, id, record.content, exportedAttachments);
      (document.format == "markdown" ? report.markdownDocuments : report.storedDocuments) += 1;
      // Reached only after the file was written, so the index leaves out the documents that
      // failed.
      index.push_back({{"id", id},
                       {"file", document.path},
                       {"format", document.format},
                       {"tree", tree.namesOf(id)},
                       {"inTrash", trueField(entry, "deleted")},
                       {"revision", fieldOf(entry, "revision")},
                       {"revisionId", fieldOf(entry, "revisionId")},
                       {"updatedAt", fieldOf(entry, "updatedAt")},
                       {"secrets", document.secrets}});
    } catch (const FormatError& failure) {
      report.problems.push_back({Severity::kError, file, std::string("not exported: ") + failure.what()});
    }
    // Advances for failed documents too. inTreeOrder gives each id once, so the count ends at the
    // total.
    if (progress) progress->advance("documents", ++done, docs.size());
  }
  const bool workspace = exportWorkspace(folder, masterKey, written, options, report, now).has_value();
  const Json syncVersions = exportSyncVersions(folder, files, masterKey, written, options, report);
  const std::string vaultId = readVaultConfig(folder).vaultId;
  written.write(kIndexFile, Json{{"vaultId", vaultId},
                                 {"exportedAt", now},
                                 {"secretsIncluded", options.includeSecrets},
                                 {"documents", index},
                                 {"attachments", attachments},
                                 {"syncVersions", syncVersions},
                                 {"workspace", workspace ? Json(kPackageFile) : Json()}}
                                    .dump(2) +
                                "\n");
  // The last chance to cancel: after the rename the export exists under its final name.
  if (cancelled && cancelled()) throw FormatError("The export was cancelled; nothing was written");
  staging.moveTo(out);
  return report;
}

}  // namespace zarel::vaultformat
