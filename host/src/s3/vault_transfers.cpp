/*
 * Moves files between the vault and an S3 bucket, either one per command or as a batch on shared
 * worker threads. Each command reads its items and the profile, builds a client, and passes both
 * to the same upload or download function, so single and batch transfers behave alike. Malformed
 * arguments throw before any transfer starts, while a failed transfer comes back as a JSON result
 * with `success` false and a message. Uploads are streamed from an open file; downloads go through
 * a sink that replaces the vault file only after the fetch has succeeded.
 */
#include "s3/vault_transfers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "main/command_error.h"
#include "s3/s3_endpoint.h"
#include "vault/os_error.h"
#include "vault/vault_path.h"

namespace zarel {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

struct UploadItem {
  std::string relativePath;
  std::string key;
  std::optional<std::string> contentType;
  PutConditions conditions;
};

struct DownloadItem {
  std::string key;
  std::string relativePath;
  std::optional<std::string> ifNoneMatch;
};

// One item of a batch's `items`, read like command arguments; errors name
// the item.
class ItemReader {
 public:
  // Keeps a reference to `item`, which must outlive the reader. The members are set before the
  // check, so fail() can already name the command and the index.
  ItemReader(std::string command, const json& item, size_t index)
      : command_(std::move(command)), item_(item), index_(index) {
    if (!item_.is_object()) fail(nullptr, "invalid type: expected an object");
  }

  // Null counts as a wrong type here, but an empty string is accepted; an empty object key is
  // caught later by the transfer itself.
  std::string text(const char* field) const {
    const auto found = item_.find(field);
    if (found == item_.end()) fail(field, "missing required key " + std::string(field));
    if (!found->is_string()) fail(field, "invalid type: expected a string");
    return found->get<std::string>();
  }

  // A missing field and an explicit null mean the same, while an empty string remains a value.
  std::optional<std::string> optionalText(const char* field) const {
    const auto found = item_.find(field);
    if (found == item_.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) fail(field, "invalid type: expected a string or null");
    return found->get<std::string>();
  }

 private:
  // Being noreturn, it lets callers use the field straight after their checks. Indexes count from
  // zero: a third item without its key reports "item 2: field `key`: missing required key key".
  [[noreturn]] void fail(const char* field, const std::string& problem) const {
    std::string where = "item " + std::to_string(index_);
    if (field) where += ": field `" + std::string(field) + "`";
    throw CommandError("invalid args `items` for command `" + command_ + "`: " + where + ": " + problem);
  }

  std::string command_;
  const json& item_;
  size_t index_;
};

// A template so that one field list serves both the arguments of a single command and, through
// ItemReader, an entry of a batch.
template <class Reader>
UploadItem readUploadItem(const Reader& r) {
  UploadItem item;
  item.relativePath = r.text("relativePath");
  item.key = r.text("key");
  item.contentType = r.optionalText("contentType");
  item.conditions.ifMatch = r.optionalText("ifMatch");
  item.conditions.ifNoneMatch = r.optionalText("ifNoneMatch");
  return item;
}

template <class Reader>
DownloadItem readDownloadItem(const Reader& r) {
  DownloadItem item;
  item.key = r.text("key");
  item.relativePath = r.text("relativePath");
  item.ifNoneMatch = r.optionalText("ifNoneMatch");
  return item;
}

template <class Item>
std::vector<Item> readItems(const CommandArgs& args, const std::string& command,
                            Item (*read)(const ItemReader&)) {
  // This copy keeps the entries alive while the readers below refer to them.
  const json items = args.any("items");
  if (!items.is_array()) {
    throw CommandError("invalid args `items` for command `" + command + "`: invalid type: expected an array");
  }
  std::vector<Item> out;
  out.reserve(items.size());
  // The whole list is read before the caller transfers anything, so one malformed item rejects the
  // batch with nothing moved.
  for (size_t i = 0; i < items.size(); ++i) out.push_back(read(ItemReader(command, items[i], i)));
  return out;
}

// Callers pass a result that already holds `success` false and the item's names; only the reason
// is added.
ordered_json failed(ordered_json result, const std::string& message) {
  result["message"] = message;
  return result;
}

// The status and the service's code let a caller tell a missing object
// (404, NoSuchKey) from a failure worth trying again later.
ordered_json failedRequest(ordered_json result, const std::string& message, const S3Error& error) {
  result["message"] = message;
  // A status of 0 is left out rather than reported as if the service had sent it.
  if (error.status() != 0) result["status"] = error.status();
  if (error.code()) result["errorCode"] = *error.code();
  if (error.kind() != S3FailureKind::Service) result["detail"] = kindText(error.kind()) + (": " + error.cause());
  return result;
}

// Streams a download into a temporary file beside its vault file; the file
// is replaced only by commit(), once the whole body has arrived. Nothing is
// created before the first byte of a successful answer.
class VaultFileSink final : public BodySink {
 public:
  VaultFileSink(const VaultFiles& vault, std::string relativePath)
      : vault_(vault), relativePath_(std::move(relativePath)) {}

  // The count starts again with the body, so bytes from an abandoned attempt are not included in
  // size().
  void restart() override {
    if (writer_) writer_->restart();
    size_ = 0;
  }

  void write(std::string_view bytes) override {
    open().write(bytes);
    size_ += bytes.size();
  }

  // Opens the writer if no byte ever came, so an empty object still produces an empty file.
  void commit() { open().commit(); }
  std::uint64_t size() const { return size_; }

 private:
  AtomicFileWriter& open() {
    if (!writer_) writer_ = vault_.openAtomicWriter(relativePath_);
    return *writer_;
  }

  const VaultFiles& vault_;
  std::string relativePath_;
  std::unique_ptr<AtomicFileWriter> writer_;
  std::uint64_t size_ = 0;
};

// Asks the open descriptor rather than the path, so the size belongs to the very file that is sent
// even if the path is replaced meanwhile.
std::uint64_t fileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw CommandError(osErrorText(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

// The file is sent from disk as it is read: its size costs no memory.
ordered_json uploadVaultFile(const S3Client& client, const std::string& bucket, const VaultFiles& vault,
                             const UploadItem& item) {
  // Starts out as a failure; `success` is set only after the service has accepted the object.
  ordered_json result = {{"success", false}, {"relativePath", item.relativePath}, {"key", item.key}};
  if (bucket.empty()) return failed(std::move(result), "Bucket is required");
  if (!isValidBucketName(bucket)) return failed(std::move(result), "Invalid bucket name");
  if (item.key.empty()) return failed(std::move(result), "Object key is required");
  // Declared outside the try block because the descriptor must stay open until putObject has
  // finished reading from it.
  UniqueFd file;
  std::uint64_t size = 0;
  try {
    file = vault.openForReading(item.relativePath);
    size = fileSize(file.get());
  } catch (const std::exception& e) {
    return failed(std::move(result), std::string("Failed to read vault file: ") + e.what());
  }
  try {
    const auto etag = client.putObject(bucket, item.key, RequestBody::ofFile(file.get(), size),
                                       item.contentType.value_or(""), item.conditions);
    result["success"] = true;
    result["size"] = size;
    if (etag) result["etag"] = *etag;
    return result;
  } catch (const S3Error& error) {
    // A request failure keeps its status and service code; anything else thrown while sending is
    // reported as a problem reading the file.
    return failedRequest(std::move(result), "Failed to upload object", error);
  } catch (const std::exception& e) {
    return failed(std::move(result), std::string("Failed to read vault file: ") + e.what());
  }
}

ordered_json downloadVaultFile(const S3Client& client, const std::string& bucket, const VaultFiles& vault,
                               const DownloadItem& item) {
  ordered_json result = {{"success", false}, {"key", item.key}, {"relativePath", item.relativePath}};
  if (bucket.empty()) return failed(std::move(result), "Bucket is required");
  if (!isValidBucketName(bucket)) return failed(std::move(result), "Invalid bucket name");
  if (item.key.empty()) return failed(std::move(result), "Object key is required");
  try {
    // Where it would land is checked before anything is fetched; the vault
    // root itself is no file to write.
    if (parseRelativeVaultPath(item.relativePath).namesRoot()) throw CommandError("Invalid path");
  } catch (const std::exception& e) {
    return failed(std::move(result), std::string("Failed to write vault file: ") + e.what());
  }
  VaultFileSink sink(vault, item.relativePath);
  FetchedObject object;
  try {
    object = client.getObjectInto(bucket, item.key, item.ifNoneMatch, sink);
  } catch (const S3Error& error) {
    // A Response failure gets its own message, which tells a broken body from a request that
    // failed otherwise.
    const bool bodyLost = error.kind() == S3FailureKind::Response;
    return failedRequest(std::move(result),
                         bodyLost ? "Failed to read downloaded object body" : "Failed to download object", error);
  } catch (const std::exception& e) {
    // The sink writes to disk during the fetch, so other exceptions at this point are reported as
    // write failures.
    return failed(std::move(result), std::string("Failed to write vault file: ") + e.what());
  }
  // Must return before commit(): with no body written, commit() would open a writer and replace
  // the current file with an empty one.
  if (object.notModified) {
    result["success"] = true;
    result["notModified"] = true;
    if (object.etag) result["etag"] = *object.etag;
    return result;
  }
  try {
    sink.commit();
  } catch (const std::exception& e) {
    return failed(std::move(result), std::string("Failed to write vault file: ") + e.what());
  }
  result["success"] = true;
  result["size"] = sink.size();
  if (object.etag) result["etag"] = *object.etag;
  return result;
}

template <class Item, class Transfer>
ordered_json runBatch(TransferWorkers& workers, const std::vector<Item>& items, const Transfer& transfer) {
  // One slot per item, allocated up front. Each call writes only its own slot, so no lock is
  // needed and the results keep the order of the items whichever finishes first.
  std::vector<ordered_json> results(items.size());
  workers.forEach(items.size(), [&](size_t i) {
    try {
      results[i] = transfer(items[i]);
    } catch (const std::exception& e) {
      // forEach() requires work that does not throw, so a stray exception becomes the result of
      // its own item and the others carry on.
      results[i] = {{"success", false}, {"message", e.what()}};
    }
  });
  // Read after forEach() has returned, when every slot is filled. Looking up a key in a const json
  // requires it to exist, so each result must carry `success`.
  const size_t failures = static_cast<size_t>(
      std::count_if(results.begin(), results.end(), [](const ordered_json& r) { return !r["success"].get<bool>(); }));
  // Five items with two failures give `success` false, `succeeded` 3 and `failed` 2; an empty
  // batch succeeds with zero counts.
  return {{"success", failures == 0},
          {"succeeded", items.size() - failures},
          {"failed", failures},
          {"results", std::move(results)}};
}

}  // namespace

// The commands copy `settings` and share ownership of the workers, but hold `vault` by reference,
// so it must outlive them.
void registerVaultTransferCommands(CommandDispatcher& d, const S3Settings& settings, const VaultFiles& vault,
                                   std::shared_ptr<TransferWorkers> workers) {
  d.addAsync("s3_upload_vault_file", [settings, &vault](const CommandArgs& a) {
    const UploadItem item = readUploadItem(a);
    const S3Config config = readS3Config(a);
    return uploadVaultFile(profileClient(settings, config), config.trimmedBucket(), vault, item);
  });
  d.addAsync("s3_download_vault_file", [settings, &vault](const CommandArgs& a) {
    const DownloadItem item = readDownloadItem(a);
    const S3Config config = readS3Config(a);
    return downloadVaultFile(profileClient(settings, config), config.trimmedBucket(), vault, item);
  });
  d.addAsync("s3_upload_vault_files", [settings, &vault, workers](const CommandArgs& a) {
    const auto items = readItems<UploadItem>(a, "s3_upload_vault_files", readUploadItem<ItemReader>);
    const S3Config config = readS3Config(a);
    // One client and one bucket name serve the whole batch and are used by several threads at
    // once. The references captured below stay valid because runBatch() returns only when all
    // items are done.
    const S3Client client = profileClient(settings, config);
    const std::string bucket = config.trimmedBucket();
    return runBatch(*workers, items,
                    [&](const UploadItem& item) { return uploadVaultFile(client, bucket, vault, item); });
  });
  d.addAsync("s3_download_vault_files", [settings, &vault, workers](const CommandArgs& a) {
    const auto items = readItems<DownloadItem>(a, "s3_download_vault_files", readDownloadItem<ItemReader>);
    const S3Config config = readS3Config(a);
    const S3Client client = profileClient(settings, config);
    // The bucket is checked per item, so an unusable name fails each entry in the results instead
    // of throwing.
    const std::string bucket = config.trimmedBucket();
    return runBatch(*workers, items,
                    [&](const DownloadItem& item) { return downloadVaultFile(client, bucket, vault, item); });
  });
}

}  // namespace zarel
