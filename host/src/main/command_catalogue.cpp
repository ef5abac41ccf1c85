#include "main/command_catalogue.h"

#include <cstdlib>

#include "documents/markdown_import.h"
#include "main/app_identity.h"
#include "main/command_error.h"
#include "main/menu_language.h"
#include "main/utf8.h"
#include "s3/s3_commands.h"
#include "telemetry/telemetry_commands.h"
#include "update/update_commands.h"
#include "vault/base64.h"
#include "vault/read_file.h"
#include "vault/write_file.h"

namespace zarel {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr const char* kSaveDialogCanceled = "Save dialog canceled";

void registerStoreCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("store_get_value", [&s](const CommandArgs& a) {
    return s.store.getValue(a.text("key"));
  });
  d.addSync("store_set_value", [&s](const CommandArgs& a) {
    const std::string& key = a.text("key");
    const json& value = a.any("value");
    s.store.setValue(key, value);
    // A menu that cannot be rebuilt keeps its old texts.
    if (key == kLanguageKey && s.languageChanged) {
      try {
        s.languageChanged();
      } catch (const std::exception&) {
      }
    }
    return json(nullptr);
  });
}

void registerVaultCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("vault_get_root", [&s](const CommandArgs&) {
    const auto root = s.store.vaultRoot();
    return root ? json(*root) : json(nullptr);
  });
  // The root is stored first: a watcher failure fails the command but keeps it.
  d.addSync("vault_set_root", [&s](const CommandArgs& a) {
    const std::optional<std::string> root = a.optionalText("vaultPath");
    if (root) VaultFiles::checkRootPath(*root);
    s.store.setVaultRoot(root);
    if (root) {
      s.watcher.start(*root);
    } else {
      s.watcher.stop();
    }
    return json(nullptr);
  });
  d.addSync("vault_exists", [&s](const CommandArgs& a) {
    return json(s.vault.exists(a.text("relativePath")));
  });
  d.addSync("vault_mkdir", [&s](const CommandArgs& a) {
    s.vault.mkdir(a.text("relativePath"));
    return json(nullptr);
  });
  d.addSync("vault_read_text", [&s](const CommandArgs& a) {
    return ordered_json(s.vault.readText(a.text("relativePath")));
  });
  d.addSync("vault_write_text", [&s](const CommandArgs& a) {
    const std::string& path = a.text("relativePath");
    const std::string& content = a.text("content");
    s.vault.writeText(path, content);
    return json(nullptr);
  });
  d.addSync("vault_read_binary_base64", [&s](const CommandArgs& a) {
    return ordered_json(s.vault.readBinaryBase64(a.text("relativePath")));
  });
  d.addSync("vault_write_binary_base64", [&s](const CommandArgs& a) {
    const std::string& path = a.text("relativePath");
    const std::string& base64 = a.text("base64");
    s.vault.writeBinaryBase64(path, base64);
    return json(nullptr);
  });
  d.addSync("vault_rename", [&s](const CommandArgs& a) {
    const std::string& from = a.text("fromRelativePath");
    const std::string& to = a.text("toRelativePath");
    s.vault.rename(from, to);
    return json(nullptr);
  });
  d.addSync("vault_delete", [&s](const CommandArgs& a) {
    s.vault.remove(a.text("relativePath"));
    return json(nullptr);
  });
}

void registerWatcherCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("start_vault_watcher", [&s](const CommandArgs& a) {
    s.watcher.start(a.text("path"));
    return json(nullptr);
  });
  d.addSync("stop_vault_watcher", [&s](const CommandArgs&) {
    s.watcher.stop();
    return json(nullptr);
  });
}

void registerDocumentCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("save_file_content", [&s](const CommandArgs& a) {
    const std::string& id = a.text("id");
    const std::string& content = a.text("content");
    s.documents.save(id, content);
    return json(nullptr);
  });
  d.addSync("get_file_content", [&s](const CommandArgs& a) {
    const auto content = s.documents.get(a.text("id"));
    return content ? json(*content) : json(nullptr);
  });
  d.addSync("delete_file_content", [&s](const CommandArgs& a) {
    s.documents.remove(a.text("id"));
    return json(nullptr);
  });
  d.addSync("copy_file_content", [&s](const CommandArgs& a) {
    const std::string& source = a.text("sourceId");
    const std::string& target = a.text("targetId");
    s.documents.copy(source, target);
    return json(nullptr);
  });
}

ordered_json openResult(const std::optional<std::string>& path) {
  return {{"canceled", !path},
          {"filePaths", path ? ordered_json::array({*path}) : ordered_json::array()}};
}

void registerDialogCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("show_save_dialog", [&s](const CommandArgs&) {
    const auto path = s.dialogs.chooseSaveFile("show_save_dialog", "", markdownSaveFilter());
    return ordered_json{{"canceled", !path},
                        {"filePath", path ? ordered_json(*path) : ordered_json(nullptr)}};
  });
  d.addSync("show_open_dialog", [&s](const CommandArgs&) {
    return openResult(s.dialogs.chooseOpenFile("show_open_dialog", imagesFilter()));
  });
  d.addSync("show_open_folder_dialog", [&s](const CommandArgs&) {
    return openResult(s.dialogs.chooseFolder("show_open_folder_dialog"));
  });
  d.addSync("select_vault_directory", [&s](const CommandArgs&) {
    const auto folder = s.dialogs.chooseFolder("select_vault_directory");
    return folder ? json(*folder) : json(nullptr);
  });
}

// Asks where to save; a cancelled dialog is an error the page recognises.
std::string chooseExportPath(HostServices& s, const char* command, const std::string& defaultName,
                             const std::optional<FileFilter>& filter) {
  auto path = s.dialogs.chooseSaveFile(command, defaultName, filter);
  if (!path) throw CommandError(kSaveDialogCanceled);
  return std::move(*path);
}

void registerImportExportCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("import_json_file", [&s](const CommandArgs&) {
    const auto path = s.dialogs.chooseOpenFile("import_json_file", jsonFilter());
    if (!path) return ordered_json(nullptr);
    std::string text = readFileBytes(*path);
    if (!isValidUtf8(text)) throw CommandError("stream did not contain valid UTF-8");
    return ordered_json(std::move(text));
  });
  d.addSync("import_markdown_files", [](const CommandArgs& a) {
    ordered_json files = ordered_json::array();
    for (auto& file : importMarkdownFiles(a.text("folderPath"))) {
      files.push_back({{"name", std::move(file.name)},
                       {"content", std::move(file.content)},
                       {"relative_path", std::move(file.relativePath)}});
    }
    return files;
  });
  d.addSync("export_file", [&s](const CommandArgs& a) {
    const std::string& content = a.text("content");
    const std::string& name = a.text("defaultName");
    writeFileBytes(chooseExportPath(s, "export_file", name, saveFilterFor(name)), content);
    return json(nullptr);
  });
  // A file that holds a secret (the recovery key, a .env block): readable
  // by its owner alone.
  d.addSync("export_secret_file", [&s](const CommandArgs& a) {
    const std::string& content = a.text("content");
    const std::string& name = a.text("defaultName");
    writeFileBytes(chooseExportPath(s, "export_secret_file", name, saveFilterFor(name)), content,
                   FileAccess::OwnerOnly);
    return json(nullptr);
  });
  d.addSync("export_binary_file_base64", [&s](const CommandArgs& a) {
    const std::string& base64 = a.text("contentBase64");
    const std::string& name = a.text("defaultName");
    const std::string path =
        chooseExportPath(s, "export_binary_file_base64", name, saveFilterFor(name));
    writeFileBytes(path, decodeBase64Strict(base64));
    return json(nullptr);
  });
  d.addSync("export_json_file", [&s](const CommandArgs& a) {
    const std::string& content = a.text("content");
    const std::string& name = a.text("defaultName");
    writeFileBytes(chooseExportPath(s, "export_json_file", name, jsonFilter()), content);
    return json(nullptr);
  });
}

void registerAppCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("set_critical_operation_active", [&s](const CommandArgs& a) {
    const bool active = a.boolean("active");
    s.critical.set(active, a.optionalText("reason"));
    return json(nullptr);
  });
  // A fixed id picks a fixed action; the text itself is never run.
  d.addSync("run_app_command", [&s](const CommandArgs& a) {
    const std::string& command = a.text("command");
    if (s.appCommands) s.appCommands->run(command);
    return json(nullptr);
  });
  d.addSync("set_menu_bar_visible", [&s](const CommandArgs& a) {
    const bool visible = a.boolean("visible");
    if (!s.window) throw CommandError("main window not found");
    s.window->setMenuBarVisible(visible);
    return json(nullptr);
  });
  d.addSync("app_version", [](const CommandArgs&) { return ordered_json{{"version", kProductVersion}}; });
  // Ends the app and starts it again once the page saved; a critical
  // operation (the update's own) does not hold it back.
  d.addSync("relaunch_app", [&s](const CommandArgs&) {
    if (!s.relaunch) throw CommandError(kNoUpdater);
    s.relaunch();
    return json(nullptr);
  });
  d.addSync("open_url", [&s](const CommandArgs& a) {
    const std::string& url = a.text("url");
    checkOpenableAddress(url);
    s.opener.open(url);
    return json(nullptr);
  });
  d.addSync("debug_log", [&s](const CommandArgs& a) {
    s.debugLog << a.text("message") << '\n' << std::flush;
    return json(nullptr);
  });
  // The page saved what it had after the host event "before-quit" (payload
  // null), which the host sends before it ends; see QuitSequence.
  d.addSync("ready_to_quit", [&s](const CommandArgs&) {
    if (s.pageReadyToQuit) s.pageReadyToQuit();
    return json(nullptr);
  });
}

// Plain copies and secrets alike go through the host: the web view refuses
// the page's own clipboard calls unless its document has the focus.
void registerClipboardCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("clipboard_write_text", [&s](const CommandArgs& a) {
    const std::string& text = a.text("text");
    s.clipboard.writeText(text, a.optionalText("html"));
    return json(nullptr);
  });
  // Every secret the page copies: marked for clipboard managers and emptied
  // after the lifetime the user chose.
  d.addSync("clipboard_write_secret", [&s](const CommandArgs& a) {
    const std::chrono::seconds lifetime = secretClipboardLifetime(s.store);
    s.clipboard.writeSecret(a.text("text"), lifetime);
    return ordered_json{{"clearAfterSeconds", lifetime.count()}};
  });
}

}  // namespace

TransportSettings trustedTransport() {
  TransportSettings settings;
  // Where the system's trust store is named another (OpenSSL's convention), that one is used.
  if (const char* certificates = std::getenv("SSL_CERT_FILE")) settings.trustedCertificates = certificates;
  return settings;
}

void registerHostCommands(CommandDispatcher& dispatcher, HostServices& services) {
  registerStoreCommands(dispatcher, services);
  registerVaultCommands(dispatcher, services);
  registerWatcherCommands(dispatcher, services);
  registerDocumentCommands(dispatcher, services);
  registerDialogCommands(dispatcher, services);
  registerImportExportCommands(dispatcher, services);
  registerAppCommands(dispatcher, services);
  registerClipboardCommands(dispatcher, services);
  // S3 commands (host/src/s3), each with `config`, the connection profile,
  // whose `maxObjectMiB` (1-65536, 512 by default) limits every object a
  // transfer sends or takes. A bucket name outside the S3 naming rules is
  // refused before any address is built ("Invalid bucket name").
  // Profile commands: s3_test_connection, s3_discover_buckets,
  // s3_list_files {prefix} (every page, at most 1,000 pages and a million
  // entries; a repeated continuation token ends it), s3_delete_file {key},
  // s3_download_file {key, ifNoneMatch?} -> {success, base64, etag?,
  // notModified?} and s3_upload {file: {name, type, key?, buffer: base64}}
  // -> the object's public URL.
  //
  // Transfers for sync and restore, which never carry bytes through the page:
  //   s3_upload_vault_file   {relativePath, key, contentType?, ifMatch?, ifNoneMatch?}
  //   s3_download_vault_file {key, relativePath, ifNoneMatch?}
  //     -> {success, relativePath, key, size?, etag?, notModified?,
  //         message?, status?, errorCode?, detail?}
  //   s3_upload_vault_files   {items: [upload fields...]}
  //   s3_download_vault_files {items: [download fields...]}
  //     -> {success: every item succeeded, succeeded, failed,
  //         results: one transfer result per item, in the items' order}
  //   s3_head_object {key} -> {success, exists, size?, etag?} (a 404 is
  //     success with exists false)
  // Vault paths follow the vault file rules and are checked before any
  // request; an upload is read from its file as it is sent, a download is
  // written to a temporary file beside its target as it arrives and replaces
  // it atomically, only on success, and "not modified" leaves it untouched.
  // An empty key is refused everywhere.
  // Batch items run 8 at a time on worker threads that keep their
  // connections; a list of any length is one command, and a caller that
  // wants progress sends it in slices.
  // Every request is retried on 429, 5xx (not 501), refused, reset or cut
  // connections and stalls (under 1 KiB/s for ZAREL_S3_STALL_TIMEOUT_SECONDS),
  // up to 4 attempts with jittered back-off, within a deadline per request
  // (ZAREL_S3_DEADLINE_MS, 120 s by default, plus a second per 64 KiB that
  // has moved; what a server announces extends nothing). A failure that got
  // an answer carries its `status` and the service's `errorCode` (404
  // "NoSuchKey": the object is not there); one without an answer carries
  // `detail` ("request has timed out: ...", "dispatch failure: ...",
  // "object too large: ..."). Both come after the retries: the caller
  // decides whether to try again later.
  registerS3Commands(dispatcher, s3SettingsFromEnvironment(), services.vault);
  registerUpdateCommands(dispatcher, services.updates, services.events);
  registerTelemetryCommands(dispatcher, services.store, trustedTransport());
}

}  // namespace zarel
