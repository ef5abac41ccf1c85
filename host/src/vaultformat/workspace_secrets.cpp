/*
 * Decides which fields of workspace items hold secrets and overwrites their values with a marker.
 * A key is judged mainly by its spelling, with small tables correcting the result for built-in
 * templates and providers. withholdWorkspaceSecrets first gathers the secret keys of the custom
 * templates, then hands the personal and project items to withholdItem, which picks the rule for
 * each field and counts the replacements. The record passed in is itself changed, so a caller that
 * still needs the real values must keep a copy.
 */
#include "vaultformat/workspace_secrets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zarel::vaultformat {

namespace {

struct TemplateField {
  std::string_view templateId;
  std::string_view key;
};

// Where a built-in template disagrees with the key rule. Checked against the
// app's template catalogue by the tool's tests.
constexpr std::array<TemplateField, 5> kSecretDespiteKey{{
    {"tls-certificate", "content"},
    {"object-storage", "accessKeyId"},
    {"cicd", "content"},
    {"environment-config", "content"},
    {"ssh-config", "content"},
}};
// The key contains "credential", so the key rule alone would withhold this field.
constexpr std::array<TemplateField, 1> kPlainDespiteKey{{{"access-credential", "credentialMode"}}};
// Providers' password fields whose keys the rule does not catch.
constexpr std::array<std::string_view, 1> kProviderSecrets{"serviceAccountJson"};

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which the
// bytes of UTF-8 text are where char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool listed(const auto& table, std::string_view templateId, std::string_view key) {
  return std::any_of(table.begin(), table.end(),
                     [&](const TemplateField& field) { return field.templateId == templateId && field.key == key; });
}

}  // namespace

namespace {

// The words of a key: split at separators and where a lower-case letter or digit meets a capital.
std::vector<std::string> keyWords(std::string_view key) {
  // Starts with one empty word to append to. A separator opens a new word only after a filled one,
  // and an empty last word is dropped at the end, so "__a--b_" gives "a" and "b".
  std::vector<std::string> words(1);
  for (size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    // Bytes from 0x80 up count as separators in any locale, so non-ASCII text never becomes part
    // of a word.
    const bool alphanumeric = std::isalnum(c) && c < 0x80;
    if (!alphanumeric) {
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    const auto previous = i > 0 ? static_cast<unsigned char>(key[i - 1]) : 0;
    // "encodingAesKey" gives "encoding", "aes", "key", but a run of capitals is not split:
    // "APIKey" gives the single word "apikey".
    if (std::isupper(c) && (std::islower(previous) || std::isdigit(previous)) && !words.back().empty()) words.emplace_back();
    words.back() += static_cast<char>(std::tolower(c));
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

std::string_view withoutTrailingDigits(std::string_view text) {
  while (!text.empty() && std::isdigit(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Words after a secret's name that say which one it is, not what it is: "API_KEY_2", "MASTER_KEY_V2",
// "STRIPE_SK_TEST", "HMAC_KEY_B64".
bool isQualifierWord(std::string_view word) {
  if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) return true;
  if (word.size() > 1 && word.front() == 'v' &&
      std::all_of(word.begin() + 1, word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return true;
  }
  for (const std::string_view qualifier : {"old", "new", "prev", "previous", "current", "next", "backup", "primary", "secondary", "test", "live",
                                           "prod", "production", "dev", "development", "staging", "b64", "base64", "hex", "pem", "der", "raw"}) {
    if (word == qualifier) return true;
  }
  return false;
}

}  // namespace

// Tries the whole key, then parts anywhere in it, then its last meaningful word. "compass" counts
// as a secret because it contains "pass"; "keyboard" does not, since "key" has to be a word of its
// own.
bool isSensitiveFieldKey(std::string_view key) {
  for (const std::string_view exact : {"password", "key", "secret", "apiKey", "privateKey", "credential"}) {
    if (withoutTrailingDigits(key) == exact) return true;
  }
  // Parts of a key that mean a secret wherever they stand.
  const std::string folded = lower(key);
  for (const std::string_view part : {"pass", "pwd", "secret", "token", "credential", "salt", "private", "apikey", "密码",
                                      "口令", "密钥", "密匙", "秘钥", "私钥", "令牌", "凭证"}) {
    if (folded.find(part) != std::string::npos) return true;
  }
  // Words that mean a secret as the last word of a key that names something: "APP_KEY", "STRIPE_SK",
  // "encodingAesKey", "API_KEY_2".
  std::vector<std::string> words = keyWords(key);
  while (words.size() > 1 && isQualifierWord(words.back())) words.pop_back();
  // A key without an ASCII letter or digit has no words, and back() below needs at least one.
  if (words.empty()) return false;
  // A view into `words`, which must stay unchanged while it is used. Digits joined to the word are
  // cut here: "appKey2" ends in "key2", which is no qualifier, and becomes "key".
  const std::string_view last = withoutTrailingDigits(words.back());
  for (const std::string_view word : {"key", "keys", "sk", "pk", "psk", "dsn", "auth", "cookie"}) {
    if (last == word) return true;
  }
  return false;
}

bool isBuiltinSecretField(std::string_view templateId, std::string_view key, bool inMetadata) {
  // The template tables speak of keys directly in `fields`, so they are not consulted for
  // metadata; in turn the provider list counts only here.
  if (inMetadata) {
    return isSensitiveFieldKey(key) ||
           std::find(kProviderSecrets.begin(), kProviderSecrets.end(), key) != kProviderSecrets.end();
  }
  // The exceptions must come before the rule: "content" is plain by its spelling, yet secret in
  // "ssh-config".
  if (listed(kSecretDespiteKey, templateId, key)) return true;
  if (listed(kPlainDespiteKey, templateId, key)) return false;
  return isSensitiveFieldKey(key);
}

namespace {

using SecretKeys = std::set<std::string, std::less<>>;

// Tells whether it replaced the value, so that callers count only real replacements. Anything but
// null and "" is replaced whole: a number or an object becomes the marker string as well.
bool withhold(Json& value, std::string_view marker) {
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return false;
  value = std::string(marker);
  return true;
}

size_t withholdItem(Json& item, const std::map<std::string, SecretKeys, std::less<>>& customSecrets,
                    std::string_view marker) {
  // A record without a `fields` object is left untouched and counts as 0.
  if (!item.is_object() || !item.contains("fields") || !item["fields"].is_object()) return 0;
  const std::string templateId = stringField(item, "templateId").value_or("");
  const auto custom = customSecrets.find(templateId);
  size_t count = 0;
  for (auto& [key, value] : item["fields"].items()) {
    // Provider fields sit one level deeper and are judged one by one, so the object around them
    // survives. A `metadata` that is not an object falls through and is tested like any other
    // field.
    if (key == "metadata" && value.is_object()) {
      for (auto& [innerKey, innerValue] : value.items()) {
        if (isBuiltinSecretField(templateId, innerKey, true) && withhold(innerValue, marker)) ++count;
      }
      continue;
    }
    // A known custom template replaces the built-in tables, even if it shares a built-in id. The
    // key rule still adds to its marks: an "apiKey" the template leaves unmarked is withheld too.
    const bool secret = custom != customSecrets.end() ? custom->second.contains(key) || isSensitiveFieldKey(key)
                                                      : isBuiltinSecretField(templateId, key, false);
    if (secret && withhold(value, marker)) ++count;
  }
  return count;
}

}  // namespace

// With an empty map, every template id takes the built-in branch of withholdItem.
size_t withholdItemSecrets(Json& item, std::string_view marker) { return withholdItem(item, {}, marker); }

size_t withholdWorkspaceSecrets(Json& data, std::string_view marker) {
  if (!data.is_object()) return 0;
  std::map<std::string, SecretKeys, std::less<>> customSecrets;
  // The templates have to be gathered before the items are visited, because withholdItem looks up
  // their marks by template id.
  if (const auto templates = data.find("customTemplates"); templates != data.end() && templates->is_array()) {
    for (const Json& custom : *templates) {
      const auto id = stringField(custom, "id");
      if (!id || !custom.contains("fields") || !custom["fields"].is_array()) continue;
      // Created even when no field is marked secret, since the presence of the entry sends the
      // template's items down the custom branch. Templates that share an id pool their keys.
      SecretKeys& keys = customSecrets[*id];
      for (const Json& field : custom["fields"]) {
        if (trueField(field, "secret")) keys.insert(stringField(field, "key").value_or(""));
      }
    }
  }
  size_t count = 0;
  if (const auto personal = data.find("personalItems"); personal != data.end() && personal->is_array()) {
    for (Json& item : *personal) count += withholdItem(item, customSecrets, marker);
  }
  if (const auto projects = data.find("projectItems"); projects != data.end() && projects->is_object()) {
    // Project items are grouped by project id; a group that is not a list is passed over without
    // stopping the others.
    for (auto& [projectId, items] : projects->items()) {
      if (!items.is_array()) continue;
      for (Json& item : items) count += withholdItem(item, customSecrets, marker);
    }
  }
  return count;
}

}  // namespace zarel::vaultformat
