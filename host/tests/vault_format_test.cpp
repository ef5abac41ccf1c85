// The vault format reader against the committed test vault the app wrote,
// and against copies of it damaged in the ways disks and crashes damage vaults.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "test_support.h"
#include "test_vector.h"
#include "vaultformat/attachment_file.h"
#include "vaultformat/manifest.h"
#include "vaultformat/markdown_export.h"
#include "vaultformat/sealed_values.h"
#include "vaultformat/sealing.h"
#include "vaultformat/vault_check.h"
#include "vaultformat/vault_config.h"
#include "vaultformat/vault_export.h"
#include "vaultformat/vault_reader.h"
#include "vaultformat/workspace_secrets.h"

namespace zarel::vaultformat {
namespace {

namespace fs = std::filesystem;
using testing::copyTestVector;
using testing::readFile;
using testing::snapshotTree;
using testing::TempDir;
using testing::testVector;
using testing::testVectorDocument;
using testing::testVectorMasterKey;
using testing::writeFile;

// Returns the message of the FormatError that the action throws. Other exception types pass
// through and fail the test, and an action that succeeds yields "<no error>", which matches none
// of the expected messages.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FormatError& error) {
    return error.what();
  }
  return "<no error>";
}

// Finds a document by a linear search and returns a reference into the test vector, not a copy. An
// unknown id throws a runtime_error, which failureOf would not mistake for a format failure.
const nlohmann::json& expectedDocument(const std::string& id) {
  for (const auto& document : testVector().expected["documents"]) {
    if (document["id"] == id) return document;
  }
  throw std::runtime_error("no such document");
}

// --- the test vault as the app wrote it ------------------------------------------------------------

TEST(TestVector, OpensWithThePasswordAndWithTheRecoveryKeyAsTyped) {
  const VaultConfig config = readVaultConfig(VaultFolder(testVector().vault));
  ASSERT_EQ(testVectorMasterKey().size(), kKeyBytes);
  // A recovery key may be typed with surrounding blanks and in lower case; unlocking has to
  // normalise it before deriving anything.
  std::string typed = "  " + testVector().recoveryKey + "\n";
  // The cast is needed because std::tolower is undefined for negative char values.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const SecretBytes byRecovery = unlockWithRecoveryKey(config, typed);
  EXPECT_EQ(byRecovery.view(), testVectorMasterKey().view());

  // A password, unlike a recovery key, is taken exactly as given: one added space makes it a wrong
  // password.
  EXPECT_EQ(failureOf([&] { unlockWithPassword(config, testVector().password + " "); }), kCannotDecrypt);
  // A well-formed but wrong key fails at decryption, while a malformed one, on the next line, is
  // told which form is expected.
  EXPECT_EQ(failureOf([&] { unlockWithRecoveryKey(config, "VAULT-0000-0000-0000-0000"); }), kCannotDecrypt);
  EXPECT_NE(failureOf([&] { unlockWithRecoveryKey(config, "VAULT-123"); }).find("has the form"), std::string::npos);
}

// Walks the whole chain of keys: the master key opens the manifest, each manifest entry holds its
// document's key wrapped under the master key, and that document key opens the file the entry
// names.
TEST(TestVector, ReadsEveryDocumentWithTheJournalReplayed) {
  const VaultFolder folder(testVector().vault);
  const LoadedManifest loaded = loadManifest(folder, testVectorMasterKey());
  EXPECT_EQ(loaded.journal, JournalState::kReplayed);
  // The journal holds the last edit and a rename that manifest.enc does not have yet.
  EXPECT_NE(loaded.storedManifest["docs"], loaded.manifest["docs"]);
  const auto& documents = testVector().expected["documents"];
  // Equal counts together with the lookup by id below mean that no document is missing and none is
  // left over.
  ASSERT_EQ(loaded.manifest["docs"].size(), documents.size());
  for (const auto& expected : documents) {
    const std::string id = expected["id"];
    SCOPED_TRACE(id);
    const Json& entry = loaded.manifest["docs"].at(id);
    EXPECT_EQ(trueField(entry, "deleted"), expected["deleted"].get<bool>());
    const SecretBytes key = unwrapDocumentKey(entry, testVectorMasterKey());
    const DocumentRecord record = openDocument(*folder.read(entry["file"]), key);
    EXPECT_EQ(record.content, expected["content"].get<std::string>());
    // The hash in the entry is computed over the decrypted content, so it ties the replayed entry
    // to the file it was written for.
    EXPECT_TRUE(contentHashMatches(entry["contentHash"].get<std::string>(), record.content));
  }
  // A tree node carries the id of its document, so the node can be found without knowing its name.
  const auto renamed = std::find_if(loaded.manifest["nodes"].begin(), loaded.manifest["nodes"].end(), [](const Json& node) {
    return node["id"] == testVectorDocument("Formulas and callouts");
  });
  // An ASSERT, because the next line dereferences the iterator.
  ASSERT_NE(renamed, loaded.manifest["nodes"].end());
  EXPECT_EQ((*renamed)["name"], "Formulas and callouts");
}

TEST(TestVector, OpensTheWorkspaceAndTheSealedValuesInsideDocuments) {
  const VaultFolder folder(testVector().vault);
  // The call takes the master key, but the data is sealed under a sub-key derived from it, as the
  // resealing in makeLegacy shows.
  EXPECT_EQ(openWorkspaceData(*folder.read(kWorkspaceDataFile), testVectorMasterKey()),
            testVector().expected["workspace"]["data"]);

  const std::string id = testVectorDocument("Secrets");
  const auto& expected = expectedDocument(id);
  Json document = Json::parse(expected["content"].get<std::string>());
  // Sealed values inside a document are opened with that document's own key, not with the master
  // key.
  const SecretBytes key = unwrapDocumentKey(loadManifest(folder, testVectorMasterKey()).manifest["docs"][id], testVectorMasterKey());
  std::vector<std::string> opened;
  // Each opened value is copied into a string at once, because the buffer behind the view ends
  // with the statement.
  forEachSealedValue(document, [&](SealedValue& value) { opened.emplace_back(openSealedValue(value, key).view()); });
  // Compared as arrays, so the order in which the values are visited is checked as well.
  EXPECT_EQ(Json(opened), expected["secrets"]);
}

TEST(TestVector, MarkdownIsTheAppsOwnMarkdownExport) {
  for (const auto& expected : testVector().expected["documents"]) {
    SCOPED_TRACE(expected["treePath"].dump());
    // The expected text was produced by the app, so a difference in a single blank or line break
    // fails here.
    EXPECT_EQ(contentToMarkdown(expected["content"].get<std::string>()), expected["markdown"].get<std::string>());
  }
}

TEST(TestVector, ChecksCleanAndCountsWhatItOpened) {
  const CheckReport report = checkVault(VaultFolder(testVector().vault), testVectorMasterKey());
  // Reports each finding as its own failure, which names the file and the message where a plain
  // count would not.
  for (const Finding& finding : report.findings) ADD_FAILURE() << finding.path << ": " << finding.message;
  EXPECT_EQ(report.documents, testVector().expected["documents"].size());
  EXPECT_EQ(report.documentsInTrash, 1u);
  // The one document named here accounts for all sealed values the check counts.
  EXPECT_EQ(report.sealedValues, expectedDocument(testVectorDocument("Secrets"))["secrets"].size());
  EXPECT_EQ(report.journalChanges, 3u);
  EXPECT_EQ(report.attachments, testVector().expected["attachments"].size());
  EXPECT_TRUE(report.workspace);
}

// --- export ------------------------------------------------------------------------------------------------

// Every file below `root`, concatenated: for looking for text that must not be there.
std::string everythingUnder(const fs::path& root) {
  std::string all;
  // Paths are included along with the bytes, so a secret that ended up in a file name is found
  // too.
  for (const auto& [path, bytes] : snapshotTree(root)) all += path + "\n" + bytes + "\n";
  return all;
}

// Plain texts that must not appear in an export made without secrets. They are searched for in the
// raw bytes of every exported file.
const std::vector<std::string> kWorkspaceSecrets{"db-pässword", "AIzaEXAMPLE", "XXXX-1234"};

TEST(Export, WritesEveryDocumentAlongTheTreeAndTheWorkspaceAsAPackage) {
  TempDir temp;
  // The export creates this folder itself and refuses one that exists, so only its parent is
  // prepared.
  const fs::path out = temp.path() / "export";
  const ExportReport report = exportVault(VaultFolder(testVector().vault), testVectorMasterKey(), out, {});
  EXPECT_TRUE(report.problems.empty());
  EXPECT_TRUE(report.workspace);
  const nlohmann::json index = nlohmann::json::parse(readFile(out / "index.json"));
  ASSERT_EQ(index["documents"].size(), testVector().expected["documents"].size());
  std::map<std::string, std::string> formats;
  for (const auto& written : index["documents"]) {
    // An exported id that the test vector does not know makes this lookup throw and the test fail.
    const auto& expected = expectedDocument(written["id"]);
    SCOPED_TRACE(written["file"].dump());
    EXPECT_EQ(written["tree"], expected["treePath"]);
    EXPECT_EQ(written["inTrash"], expected["deleted"]);
    const std::string text = readFile(out / written["file"].get<std::string>());
    // A copy, because the image links in it are rewritten below before it is compared.
    std::string markdown = expected["markdown"];
    // An image kept in the vault points at its exported file (two folders up: documents/<category>/).
    for (const auto& attachment : testVector().expected["attachments"]) {
      const std::string src = "zarel-attachment:" + attachment["id"].get<std::string>();
      if (const size_t at = markdown.find(src); at != std::string::npos) {
        markdown.replace(at, src.size(), "../../attachments/" + attachment["name"].get<std::string>());
      }
    }
    // The recorded format decides what the file must hold: the app's Markdown with its image links
    // adjusted, or the stored content byte for byte.
    EXPECT_EQ(text, written["format"] == "markdown" ? markdown : expected["content"].get<std::string>());
    // The exported files are plain text, so only their owner may read or write them; the folder is
    // checked for 0700 below.
    EXPECT_EQ(testing::permissionsOf(out / written["file"].get<std::string>()), 0600u);
    // Keyed by the last part of the tree path. Documents that share a name overwrite each other
    // here, which does no harm because the names looked up below are different ones.
    formats[expected["treePath"].back()] = written["format"];
  }
  // Documents that Markdown can carry become Markdown; the others keep their stored form, which
  // may be JSON or, for older content, HTML.
  EXPECT_EQ(formats["Release checklist"], "markdown");
  EXPECT_EQ(formats["Formulas and callouts"], "stored-json");
  EXPECT_EQ(formats["Secrets"], "stored-json");
  EXPECT_EQ(formats["Old notes"], "stored-html");
  EXPECT_EQ(formats["Diagram"], "markdown");
  for (const auto& attachment : testVector().expected["attachments"]) {
    EXPECT_EQ(readFile(out / "attachments" / attachment["name"].get<std::string>()), fromBase64(attachment["content"].get<std::string>(), "content"));
  }
  EXPECT_EQ(testing::permissionsOf(out), 0700u);
  // Names the file system refuses are replaced, and two documents of one name both arrive.
  EXPECT_TRUE(fs::exists(out / "documents/文档/Projects _ 2024/Plan_ Q1_.md"));
  EXPECT_EQ(readFile(out / "documents/文档/Projects _ 2024/Same name.md"), "First of two");
  // The number goes before the extension, so the second file is still recognised as Markdown.
  EXPECT_EQ(readFile(out / "documents/文档/Projects _ 2024/Same name (2).md"), "Second of two");

  const nlohmann::json package = nlohmann::json::parse(readFile(out / "dev-workspace-package.json"));
  EXPECT_EQ(package["kind"], "dev-workspace-package");
  // The package's meta part is passed on unchanged; withholding touches only the data.
  EXPECT_EQ(package["meta"], testVector().expected["workspace"]["meta"]);
  const std::string all = everythingUnder(out);
  for (const auto& secret : expectedDocument(testVectorDocument("Secrets"))["secrets"]) {
    EXPECT_EQ(all.find(secret.get<std::string>()), std::string::npos) << secret;
  }
  for (const std::string& secret : kWorkspaceSecrets) EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  // The marker has to be present. Without this check, an export that dropped the secret fields
  // altogether would also pass the searches above.
  EXPECT_NE(package.dump().find(kWithheldSecret), std::string::npos);
}

TEST(Export, WritesSecretValuesOnlyWhenAskedTo) {
  TempDir temp;
  const fs::path out = temp.path() / "export";
  const ExportReport report = exportVault(VaultFolder(testVector().vault), testVectorMasterKey(), out, {.includeSecrets = true});
  EXPECT_TRUE(report.problems.empty());
  const nlohmann::json package = nlohmann::json::parse(readFile(out / "dev-workspace-package.json"));
  // With secrets included, the workspace data must come out equal to the original, with no marker
  // in it.
  EXPECT_EQ(package["workspaceData"], testVector().expected["workspace"]["data"]);
  // A document's secret values go into a separate file beside it, named after the document, and
  // not into the document's own file.
  const nlohmann::json secrets = nlohmann::json::parse(readFile(out / "documents/碎片记录/Secrets.secrets.json"));
  const auto& expected = expectedDocument(testVectorDocument("Secrets"))["secrets"];
  // An ASSERT, because the entries are accessed by index below.
  ASSERT_EQ(secrets.size(), expected.size());
  // The chip's value is its sealed fragment, written as Markdown; the cards' values are as sealed.
  EXPECT_EQ(secrets[0]["value"], contentToMarkdown(expected[0].get<std::string>()));
  // Starts at 1 because the first value, the chip, was compared in its Markdown form above.
  for (size_t i = 1; i < expected.size(); ++i) EXPECT_EQ(secrets[i]["value"], expected[i]);
}

TEST(Export, WithholdsTheWorkspaceFieldsTheTemplatesMarkSecret) {
  // Each item shows a different way for a field to count as secret: a built-in template, a field
  // nested under metadata, a telling key name without a template, a custom template defined in the
  // same data, and an item that belongs to a project.
  Json data = Json::parse(R"({
    "customTemplates": [{"id": "custom-1", "fields": [{"key": "serial", "secret": true}, {"key": "holder"}]}],
    "personalItems": [
      {"templateId": "database", "fields": {"host": "db", "password": "p", "port": 5432, "note": ""}},
      {"templateId": "tls-certificate", "fields": {"content": "-----BEGIN", "password": ""}},
      {"templateId": "payment", "fields": {"metadata": {"apiv3Key": "k", "merchantId": "m"}}},
      {"fields": {"myToken": 7, "url": "u"}},
      {"templateId": "custom-1", "fields": {"serial": "S", "holder": "H"}}
    ],
    "projectItems": {"p": [{"templateId": "access-credential", "fields": {"credentialMode": "key-pair", "secret": "s"}}]}
  })");
  // The data is changed in place and the number of replaced values is returned. The six are
  // password, content, apiv3Key, myToken, serial and secret; the empty password of the certificate
  // item is not counted.
  EXPECT_EQ(withholdWorkspaceSecrets(data, "[x]"), 6u);
  const Json& items = data["personalItems"];
  // Only the marked field changes: the number in port and the empty note keep their type and
  // value.
  EXPECT_EQ(items[0]["fields"], Json::parse(R"({"host": "db", "password": "[x]", "port": 5432, "note": ""})"));
  // An empty secret stays empty: there is nothing to withhold.
  EXPECT_EQ(items[1]["fields"], Json::parse(R"({"content": "[x]", "password": ""})"));
  // Fields inside the nested metadata object are judged one by one, so merchantId stays readable
  // beside apiv3Key.
  EXPECT_EQ(items[2]["fields"]["metadata"], Json::parse(R"({"apiv3Key": "[x]", "merchantId": "m"})"));
  // An item without a template: only keys that say they are secret.
  EXPECT_EQ(items[3], Json::parse(R"({"fields": {"myToken": "[x]", "url": "u"}})"));
  // "serial" says nothing about being secret by its name; only the flag in customTemplates marks
  // it.
  EXPECT_EQ(items[4]["fields"], Json::parse(R"({"serial": "[x]", "holder": "H"})"));
  // credentialMode stays as it is although the item is a credential: the decision is made per
  // field, not per item.
  EXPECT_EQ(data["projectItems"]["p"][0]["fields"], Json::parse(R"({"credentialMode": "key-pair", "secret": "[x]"})"));
}

TEST(Export, WritesASecretChipAsAMarkerInMarkdown) {
  // The ciphertext is never opened in this test, because the secretChip callback supplies the text
  // to write.
  const std::string chip = R"({"type":"secretBlock","attrs":{"id":"b1","ciphertext":"00","nonce":"00"}})";
  Json document = Json::parse(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"pin "},)" +
                              chip + "]}]}");
  // A chip on its own does not keep a document from being converted to Markdown.
  EXPECT_TRUE(convertsCleanly(document));
  // The callback's text is inserted as it is, without Markdown escaping of its brackets.
  EXPECT_EQ(documentToMarkdown(document, {.secretChip = [](const Json&) { return std::string("[secret]1234[/secret]"); }, .imageSource = nullptr}),
            "pin [secret]1234[/secret]");
  // The app writes nothing for a chip (and trims the line).
  EXPECT_EQ(documentToMarkdown(document), "pin");
}

TEST(Export, RefusesAFolderThatExistsAndLeavesNothingWhenCancelled) {
  TempDir temp;
  const fs::path out = temp.path() / "export";
  fs::create_directory(out);
  // Even an empty folder is refused, so an export cannot mix with files that were there before.
  EXPECT_NE(failureOf([&] { exportVault(VaultFolder(testVector().vault), testVectorMasterKey(), out, {}); }).find("already exists"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(out));
  // Frees the path, so that the second export fails only through the cancellation.
  fs::remove(out);
  // Counts the calls of the cancel callback. The first three answer no and the fourth answers yes,
  // so the export is stopped after it has begun and not before its first step.
  size_t asked = 0;
  EXPECT_NE(failureOf([&] {
              exportVault(VaultFolder(testVector().vault), testVectorMasterKey(), out, {}, nullptr,
                          [&asked] { return ++asked > 3; });
            }).find("cancelled"),
            std::string::npos);
  // Looks at the parent folder rather than at the export folder, so leftovers under a temporary
  // name would be noticed as well.
  EXPECT_TRUE(fs::is_empty(temp.path())) << "the half-written export was left behind";
}

// --- damaged vaults --------------------------------------------------------------------------------------

std::string documentFile(const std::string& name) { return documentFilePath(testVectorDocument(name)); }

// Rewrites one byte and keeps the file's length. An offset past the end throws from at(), so a
// damage case cannot silently do nothing because its file is too short.
void changeByte(const fs::path& path, size_t offset, const std::function<char(char)>& change) {
  std::string bytes = readFile(path);
  bytes.at(offset) = change(bytes.at(offset));
  writeFile(path, bytes);
}

// One way to damage a vault and the finding it must lead to. The function gets a private copy of
// the test vault and may change it freely.
struct Damage {
  // Becomes part of the test's name, where gtest allows only letters, digits and underscores.
  const char* name;
  std::function<void(const fs::path& vault)> apply;
  Severity severity;
  // Relative to the vault folder and compared exactly, unlike the message.
  std::string path;
  // A part of the expected message; the finding may say more around it.
  const char* message;
};

class DamagedVault : public ::testing::TestWithParam<Damage> {};

// Damages a copy, checks it and looks for the expected finding. The check must also leave every
// byte as it was, since a damaged vault may be the only copy someone has.
TEST_P(DamagedVault, IsReportedAndNothingIsWritten) {
  const Damage& damage = GetParam();
  TempDir temp;
  const fs::path vault = temp.path() / "vault";
  copyTestVector(vault);
  damage.apply(vault);
  // Taken after the damage, so a difference can only come from the check itself.
  const auto before = snapshotTree(vault);
  const CheckReport report = checkVault(VaultFolder(vault), testVectorMasterKey());
  EXPECT_EQ(snapshotTree(vault), before) << "the check wrote into the vault";
  // One matching finding is enough. A single damage can cause several: resealing the manifest, for
  // example, also leaves the journal belonging to another manifest.
  const bool found = std::any_of(report.findings.begin(), report.findings.end(), [&](const Finding& finding) {
    return finding.severity == damage.severity && finding.path == damage.path &&
           finding.message.find(damage.message) != std::string::npos;
  });
  // Lists what was found instead, so that a failure shows whether the severity, the path or the
  // wording differs.
  std::string all;
  for (const Finding& finding : report.findings) all += finding.path + ": " + finding.message + "\n";
  EXPECT_TRUE(found) << "expected on " << damage.path << ": " << damage.message << "\nfound:\n" << all;
}

// The document whose last edit is recorded in the journal and not yet in manifest.enc.
const char* const kJournaled = "Plan: Q1?";

// The three blob cases meet different checks: 20 bytes is too short for a sealed blob, a first
// byte of 2 is an unknown version, and a flipped bit at offset 100 passes both and fails only at
// decryption. The expected paths are worked out from the test vector while gtest builds this list,
// before any test body runs.
INSTANTIATE_TEST_SUITE_P(
    Vault, DamagedVault,
    ::testing::Values(
        Damage{"ShortBlob", [](const fs::path& v) { fs::resize_file(v / documentFile("Release checklist"), 20); },
               Severity::kError, documentFile("Release checklist"), kInvalidBlob},
        Damage{"WrongVersionByte",
               [](const fs::path& v) { changeByte(v / documentFile("Release checklist"), 0, [](char) { return 2; }); },
               Severity::kError, documentFile("Release checklist"), kUnsupportedVersion},
        Damage{"OneFlippedByte",
               [](const fs::path& v) { changeByte(v / documentFile("Release checklist"), 100, [](char c) { return c ^ 1; }); },
               Severity::kError, documentFile("Release checklist"), kCannotDecrypt},
        Damage{"MissingDocumentFile", [](const fs::path& v) { fs::remove(v / documentFile("Release checklist")); },
               Severity::kError, documentFile("Release checklist"), "is missing"},
        Damage{"ManifestEntryWithoutItsFile",
               [](const fs::path& v) {
                 // Copies a valid entry under a new id and changes only its file, so the missing
                 // file is the one thing wrong with it.
                 testing::resealManifest(v, [](nlohmann::json& manifest) {
                   Json entry = manifest["docs"][testVectorDocument("Release checklist")];
                   entry["file"] = documentFilePath("0a0a0a0a-never-written");
                   manifest["docs"]["0a0a0a0a-never-written"] = entry;
                 });
               },
               Severity::kError, documentFilePath("0a0a0a0a-never-written"), "is missing"},
        Damage{"JournalRecordAheadOfItsFile",
               [](const fs::path& v) {
                 // The file goes back to what it held before the journaled edit.
                 testing::writeDocumentFile(v, testVectorDocument(kJournaled),
                                            R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Hire two people."}]}]})",
                                            1.0);
               },
               Severity::kError, documentFile(kJournaled), "manifest.journal records a later revision"},
        Damage{"FileAheadOfItsEntry",
               [](const fs::path& v) {
                 // The revision 4.0e12 is higher than the one in the manifest entry. That is only
                 // a warning, because the newer content is there and can be opened.
                 testing::writeDocumentFile(v, testVectorDocument("Release checklist"), "newer", 4.0e12);
               },
               Severity::kWarning, documentFile("Release checklist"), "holds a later revision than the manifest"},
        Damage{"FlippedManifest",
               [](const fs::path& v) { changeByte(v / kManifestFile, 200, [](char c) { return c ^ 0x40; }); },
               Severity::kError, kManifestFile, kCannotDecrypt},
        Damage{"FlippedJournal", [](const fs::path& v) { changeByte(v / kJournalFile, 60, [](char c) { return c ^ 1; }); },
               Severity::kError, kJournalFile, "the changes it holds are lost"},
        Damage{"JournalOfAnotherManifest",
               [](const fs::path& v) { testing::resealManifest(v, [](nlohmann::json&) {}); }, Severity::kWarning,
               kJournalFile, "written for another manifest"},
        Damage{"ManifestMissing", [](const fs::path& v) { fs::remove(v / kManifestFile); }, Severity::kError,
               kManifestFile, "is missing"},
        Damage{"UnwrappableDocumentKey",
               [](const fs::path& v) {
                 // "AAAA" is valid base64 but decodes to only three bytes, too few for a wrapped
                 // key. The document's file is intact, yet it cannot be opened without its key.
                 testing::resealManifest(v, [](nlohmann::json& manifest) {
                   manifest["docs"][testVectorDocument("Release checklist")]["docKeyEnc"] = "AAAA";
                 });
               },
               Severity::kError, documentFile("Release checklist"), "document key cannot be opened"},
        Damage{"FlippedWorkspace",
               [](const fs::path& v) {
                 // The workspace file is JSON text, so the byte is replaced by an ordinary letter
                 // instead of having a bit flipped. Choosing by the old value makes sure that it
                 // changes: 'a' becomes 'b', anything else becomes 'a'.
                 changeByte(v / kWorkspaceDataFile, 80, [](char c) { return c == 'a' ? 'b' : 'a'; });
               },
               Severity::kError, kWorkspaceDataFile, "cannot be opened"},
        Damage{"AlteredSecretChip",
               [](const fs::path& v) {
                 const std::string id = testVectorDocument("Secrets");
                 Json content = Json::parse(expectedDocument(id)["content"].get<std::string>());
                 // The chip is the second inline node of the first block. The reference points
                 // into content, so the edit below changes the document that is written back.
                 std::string& ciphertext = content["content"][0]["content"][1]["attrs"]["ciphertext"].get_ref<std::string&>();
                 // Swaps one hex digit for another, so the text still decodes and only its
                 // authentication fails.
                 ciphertext[0] = ciphertext[0] == '0' ? '1' : '0';
                 // The document is sealed again with its proper key. The outer file therefore
                 // opens, and the fault shows only when the chip inside is opened.
                 testing::writeDocumentFile(v, id, content.dump(), 1.0);
               },
               Severity::kError, documentFile("Secrets"), "the secret chip cannot be opened"},
        Damage{"OrphanedDocumentFile",
               [](const fs::path& v) { writeFile(v / documentFilePath("orphan"), readFile(v / documentFile("Empty"))); },
               Severity::kWarning, documentFilePath("orphan"), "listed by no manifest entry"},
        Damage{"MoveCutShort",
               [](const fs::path& v) {
                 // The file is already at its trash path while the manifest still lists it under
                 // documents: the state left when a move to the trash stops halfway. Nothing is
                 // lost, so it is a warning.
                 fs::rename(v / documentFile("Release checklist"), v / trashFilePath(testVectorDocument("Release checklist")));
               },
               Severity::kWarning, documentFile("Release checklist"), "a move cut short"},
        Damage{"RevisionCopyUnderAnotherKey",
               [](const fs::path& v) {
                 // In a copy of the bucket: the copy of one document's revision named as another's.
                 writeFile(v / ("versions/docs/" + testVectorDocument("Empty") + "/1_d_x.enc"), readFile(v / documentFile("Release checklist")));
               },
               Severity::kWarning, "versions/docs/" + testVectorDocument("Empty") + "/1_d_x.enc",
               "cannot be opened with the document's key"},
        Damage{"LeftoverTemporaryFile",
               [](const fs::path& v) { writeFile(v / (documentFile("Empty") + ".tmp.1799097079385"), "x"); },
               Severity::kWarning, documentFile("Empty") + ".tmp.1799097079385", "temporary file"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(BucketCopy, RevisionCopiesAreOpenedWithTheirDocumentsKeys) {
  TempDir temp;
  const fs::path vault = temp.path() / "vault";
  copyTestVector(vault);
  const std::string id = testVectorDocument("Release checklist");
  // Uses the current file as the revision copy, since it is sealed with the key that the id in the
  // folder name leads to. The parameterised case above does the same with another document's file
  // and gets a warning.
  writeFile(vault / ("versions/docs/" + id + "/1799097079432_device_uuid.enc"), readFile(vault / documentFilePath(id)));
  const CheckReport report = checkVault(VaultFolder(vault), testVectorMasterKey());
  // The message is evaluated only when the expectation fails, so findings[0] is not touched on an
  // empty list.
  EXPECT_TRUE(report.findings.empty()) << report.findings[0].message;
  EXPECT_EQ(report.revisionCopies, 1u);
}

// The test vault as a legacy vault would hold it: no key wraps, the password key itself the master key.
void makeLegacy(const fs::path& vault, const std::string& password) {
  // Everything below has to be opened with this key first and sealed again under the new one. A
  // part that was left out would show up as a finding in the check that follows.
  const SecretBytes& old = testVectorMasterKey();
  std::string config = readFile(vault / kConfigFile);
  nlohmann::json record = nlohmann::json::parse(config);
  // Without the "keys" section there is no wrapped master key to open, so unlocking with the
  // password returns the password key itself.
  record.erase("keys");
  // The parameters take part in the derivation, so they must be set before the key is derived, and
  // the same record must be what ends up in the vault.
  record["kdf"]["params"] = {{"memory", 8}, {"iterations", 1}, {"parallelism", 1}};
  const SecretBytes legacy = unlockWithPassword(parseVaultConfig(record.dump()), password);
  // The journal's changes go into the manifest, which is sealed anew.
  nlohmann::json manifest = loadManifest(VaultFolder(vault), old).manifest;
  for (auto& [id, entry] : manifest["docs"].items()) {
    // Only the wrapping of each document key changes. The key itself stays the same, so the
    // document files need no resealing.
    const SecretBytes key = unwrapDocumentKey(entry, old);
    entry["docKeyEnc"] = toBase64(sealBytes(key.view(), legacy).view());
  }
  writeFile(vault / kManifestFile, std::string(sealBytes(manifest.dump(), legacy).view()));
  // The journal belongs to the manifest just replaced. Left in place, it would be reported as
  // written for another one.
  fs::remove(vault / kJournalFile);
  // An attachment carries its key wrapped under the master key: wrapped again.
  for (const auto& [id, entry] : manifest["assets"].items()) {
    const fs::path path = vault / entry["file"].get<std::string>();
    const std::string file = readFile(path);
    // The container starts with 7 bytes, of which bytes 5 and 6 hold the length of the wrapped
    // key, high byte first: 01 02 would mean 258. The casts keep a byte above 7f from being
    // extended as a negative number.
    const size_t wrappedLength = (static_cast<unsigned char>(file[5]) << 8) | static_cast<unsigned char>(file[6]);
    const SecretBytes key = openSealedBytes(file.substr(7, wrappedLength), old);
    const SecretBytes wrapped = sealBytes(key.view(), legacy);
    // Equal lengths let the first 7 bytes, with the length in them, be reused as they are. A
    // failing ASSERT leaves only this function, not the test that called it.
    ASSERT_EQ(wrapped.size(), wrappedLength);
    // Puts the container together again from the unchanged prefix, the new wrap and the sealed
    // content, which still opens because the attachment's key is the same.
    writeFile(path, file.substr(0, 7) + std::string(wrapped.view()) + file.substr(7 + wrappedLength));
  }
  const SealedText workspace = parseWorkspaceFile(readFile(vault / kWorkspaceDataFile));
  // The workspace is sealed under a sub-key of the master key, so a new master key means opening
  // with one sub-key and sealing with the other, under the same context.
  const SecretBytes data = openSealedText(workspace, deriveSubKey(old, kWorkspaceKeyContext));
  const SealedText resealed = sealText(data.view(), deriveSubKey(legacy, kWorkspaceKeyContext));
  writeFile(vault / kWorkspaceDataFile, nlohmann::json{{"nonce", resealed.nonce}, {"ciphertext", resealed.ciphertext}}.dump());
  // Writes the very record the legacy key was derived from, so the password leads to the same key
  // again.
  writeFile(vault / kConfigFile, record.dump(2));
}

TEST(LegacyVault, OpensWithThePasswordKeyAsItsMasterKeyAndChecksClean) {
  TempDir temp;
  const fs::path vault = temp.path() / "vault";
  copyTestVector(vault);
  makeLegacy(vault, "legacy password");
  const VaultConfig config = readVaultConfig(VaultFolder(vault));
  ASSERT_FALSE(config.keys.has_value());
  const CheckReport report = checkVault(VaultFolder(vault), unlockWithPassword(config, "legacy password"));
  // Any finding here means that some part of the vault still depends on the old master key.
  for (const Finding& finding : report.findings) ADD_FAILURE() << finding.path << ": " << finding.message;
  EXPECT_EQ(report.documents, testVector().expected["documents"].size());
  // With no wrapped keys there is nothing a recovery key could open. The error says so, instead of
  // reporting a failed decryption as it would for a wrong key.
  EXPECT_NE(failureOf([&] { unlockWithRecoveryKey(config, testVector().recoveryKey); }).find("no recovery key"), std::string::npos);
}

TEST(DamagedVault, ConfigurationProblemsAreNamed) {
  TempDir temp;
  // An empty folder is named as not being a vault, rather than reported as a missing file.
  EXPECT_NE(failureOf([&] { readVaultConfig(VaultFolder(temp.path())); }).find("is not a vault"), std::string::npos);
  std::string config = readFile(testVector().vault / kConfigFile);
  // Edits the configuration as text. The searched text must match the committed file exactly,
  // blanks included: if it is not found, replace throws and the test fails instead of parsing an
  // unchanged configuration.
  const auto replaced = [&config](const std::string& from, const std::string& to) {
    std::string text = config;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  EXPECT_EQ(failureOf([&] { parseVaultConfig(replaced("\"version\": 1", "\"version\": 2")); }),
            "Unsupported vault config version: 2");
  EXPECT_EQ(failureOf([&] { parseVaultConfig("{"); }), "vault.json is not valid JSON");
  // The value is 2 to the power of 36, which would become 0 if it were cut to 32 bits. Parsing
  // accepts it; the refusal comes at unlocking, before that much memory is asked for.
  const VaultConfig hungry = parseVaultConfig(replaced("\"memory\": 65536", "\"memory\": 68719476736"));
  EXPECT_NE(failureOf([&] { unlockWithPassword(hungry, "x"); }).find("memory is out of range"), std::string::npos);
}

// --- attachments ------------------------------------------------------------------------------------------------

// An attachment container around `plaintext`, as the app writes one; `edit` may damage the result.
std::string attachmentFile(const std::string& plaintext, const std::function<void(std::string&)>& edit = nullptr) {
  // The container is sealed under the test vault's master key, so an unedited result opens
  // normally.
  std::string file = sealAttachmentFile(plaintext, testVectorMasterKey());
  // The default nullptr gives an empty function, which is false here and leaves the container
  // whole.
  if (edit) edit(file);
  return file;
}

// Lays out what is sealed inside a container: the header's length in four bytes, high byte first,
// then the JSON header, then the content. Only the lower two bytes are filled in, enough for
// headers up to 65535 bytes. The 57-byte header of the test below gets 00 00 00 39.
std::string attachmentPlaintext(const std::string& header, const std::string& content) {
  std::string plaintext{0, 0, static_cast<char>(header.size() >> 8), static_cast<char>(header.size() & 0xff)};
  return plaintext + header + content;
}

TEST(Attachment, OpensTheContainerAndRefusesEveryMalformedOne) {
  // The size of 5 is the length of "PNG-x"; a header that disagrees with its content is one of the
  // refused cases.
  const std::string header = R"({"id":"a1","type":"image/png","name":"plan.png","size":5})";
  const Attachment opened = openAttachment("a1", attachmentFile(attachmentPlaintext(header, "PNG-x")), testVectorMasterKey());
  EXPECT_EQ(opened.name, "plan.png");
  EXPECT_EQ(opened.type, "image/png");
  EXPECT_EQ(opened.content.view(), std::string_view("PNG-x", 5));

  // The first four edit the finished container: its first byte, byte 4, the high byte of the key
  // length (7f00 is 32512, far past the end), and a byte of the sealed data. The next four are
  // sealed properly but wrong inside: three bytes where the header says 5, a header length of 256
  // with two bytes following, a header that is not JSON, and the id of another attachment. The
  // last is shorter than the fixed prefix.
  const std::pair<std::string, const char*> cases[] = {
      {attachmentFile(attachmentPlaintext(header, "PNG-x"), [](std::string& f) { f[0] = 'X'; }), "Invalid attachment file"},
      {attachmentFile(attachmentPlaintext(header, "PNG-x"), [](std::string& f) { f[4] = 2; }), "Invalid attachment file"},
      {attachmentFile(attachmentPlaintext(header, "PNG-x"), [](std::string& f) { f[5] = 0x7f; }), "Invalid attachment file"},
      {attachmentFile(attachmentPlaintext(header, "PNG-x"), [](std::string& f) { f[40] ^= 1; }), kCannotDecrypt},
      {attachmentFile(attachmentPlaintext(header, "PNG")), "Invalid attachment file"},
      {attachmentFile(std::string{0, 0, 1, 0} + "{}"), "Invalid attachment file"},
      {attachmentFile(attachmentPlaintext("not json", "")), "Invalid attachment file"},
      {attachmentFile(attachmentPlaintext(R"({"id":"a2","type":"t","name":"n","size":0})", "")), "belongs to another attachment"},
      {"ZAT", "Invalid attachment file"},
  };
  for (const auto& [file, message] : cases) {
    EXPECT_NE(failureOf([&] { openAttachment("a1", file, testVectorMasterKey()); }).find(message), std::string::npos) << message;
  }
}

// --- the journal's tree changes ------------------------------------------------------------------------------

Json nodeList(std::initializer_list<const char*> ids) {
  // Starts as an explicit array, so an empty list gives [] and not null.
  Json nodes = Json::array();
  for (const char* id : ids) nodes.push_back({{"id", id}, {"name", id}});
  return nodes;
}

// Joins the ids into one word, so the order of single-letter nodes can be compared at a glance.
std::string idsOf(const Json& nodes) {
  std::string ids;
  for (const Json& node : nodes) ids += node["id"].get<std::string>();
  return ids;
}

// A placed node goes behind the node named in "after", or to the front for null, and takes along
// the nodes that followed it up to the next placed one. Placing c at the front of abcd thus moves
// cd and gives cdab.
TEST(JournalTree, PlacedNodesMoveWithTheNodesBehindThem) {
  struct Case {
    const char* changes;
    const char* result;
  };
  // The fourth case has two groups, b alone and c with d: c goes behind a, then b behind d, which
  // gives acdb. An anchor that does not exist puts the node at the end, and so does a node placed
  // after itself, as in the last case: a is removed, b stays, and c follows with d.
  const Case cases[] = {
      {R"({"removed":["b"],"placed":[]})", "acd"},
      {R"({"removed":[],"placed":[{"node":{"id":"c"},"after":null}]})", "cdab"},
      // b moves with c and d behind it, unless they are placed too.
      {R"({"removed":[],"placed":[{"node":{"id":"b"},"after":"d"}]})", "abcd"},
      {R"({"removed":[],"placed":[{"node":{"id":"b"},"after":"d"},{"node":{"id":"c"},"after":"a"}]})", "acdb"},
      {R"({"removed":[],"placed":[{"node":{"id":"x"},"after":"a"}]})", "axbcd"},
      {R"({"removed":[],"placed":[{"node":{"id":"x"},"after":"missing"}]})", "abcdx"},
      {R"({"removed":["a"],"placed":[{"node":{"id":"c"},"after":"c"}]})", "bcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes);
    // Each case starts from a fresh abcd, so the cases do not build on each other.
    EXPECT_EQ(idsOf(applyNodeChanges(nodeList({"a", "b", "c", "d"}), Json::parse(c.changes))), c.result);
  }
}

}  // namespace
}  // namespace zarel::vaultformat
