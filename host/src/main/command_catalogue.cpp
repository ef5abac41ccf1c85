#include "main/command_catalogue.h"

#include "s3/s3_commands.h"

namespace zarel {

using nlohmann::json;

namespace {

void registerStoreCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("store_get_value", [&s](const CommandArgs& a) {
    return s.store.getValue(a.text("key"));
  });
  d.addSync("store_set_value", [&s](const CommandArgs& a) {
    const std::string key = a.text("key");
    const json value = a.any("value");
    s.store.setValue(key, value);
    return json(nullptr);
  });
}

void registerVaultCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("vault_get_root", [&s](const CommandArgs&) {
    const auto root = s.store.vaultRoot();
    return root ? json(*root) : json(nullptr);
  });
  d.addSync("vault_set_root", [&s](const CommandArgs& a) {
    s.store.setVaultRoot(a.optionalText("vaultPath"));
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
    return json(s.vault.readText(a.text("relativePath")));
  });
  d.addSync("vault_write_text", [&s](const CommandArgs& a) {
    const std::string path = a.text("relativePath");
    const std::string content = a.text("content");
    s.vault.writeText(path, content);
    return json(nullptr);
  });
  d.addSync("vault_read_binary_base64", [&s](const CommandArgs& a) {
    return json(s.vault.readBinaryBase64(a.text("relativePath")));
  });
  d.addSync("vault_write_binary_base64", [&s](const CommandArgs& a) {
    const std::string path = a.text("relativePath");
    const std::string base64 = a.text("base64");
    s.vault.writeBinaryBase64(path, base64);
    return json(nullptr);
  });
  d.addSync("vault_rename", [&s](const CommandArgs& a) {
    const std::string from = a.text("fromRelativePath");
    const std::string to = a.text("toRelativePath");
    s.vault.rename(from, to);
    return json(nullptr);
  });
  d.addSync("vault_delete", [&s](const CommandArgs& a) {
    s.vault.remove(a.text("relativePath"));
    return json(nullptr);
  });
}

void registerDialogCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("select_vault_directory", [&s](const CommandArgs&) {
    const auto folder = s.dialogs.chooseFolder();
    return folder ? json(*folder) : json(nullptr);
  });
}

void registerAppCommands(CommandDispatcher& d, HostServices& s) {
  d.addSync("set_critical_operation_active", [&s](const CommandArgs& a) {
    const bool active = a.boolean("active");
    s.critical.set(active, a.optionalText("reason"));
    return json(nullptr);
  });
  d.addSync("debug_log", [&s](const CommandArgs& a) {
    s.debugLog << a.text("message") << '\n' << std::flush;
    return json(nullptr);
  });
}

}  // namespace

void registerHostCommands(CommandDispatcher& dispatcher, HostServices& services) {
  registerStoreCommands(dispatcher, services);
  registerVaultCommands(dispatcher, services);
  registerDialogCommands(dispatcher, services);
  registerAppCommands(dispatcher, services);
  registerS3Commands(dispatcher, s3SettingsFromEnvironment());
}

}  // namespace zarel
