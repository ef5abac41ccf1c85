#pragma once

#include <cstddef>
#include <string_view>

#include "vaultformat/json_text.h"

namespace zarel::vaultformat {

// Which workspace item fields hold secrets, as the app's templates mark them:
// a field of a template marked secret, a password field of an outside
// platform's provider (kept in `fields.metadata`), and any key the app's
// rule for keys outside a template names a secret.

// The app's rule for keys outside a template's own fields.
bool isSensitiveFieldKey(std::string_view key);

// Whether `key` of `fields` (or of `fields.metadata` when `inMetadata`) holds
// a secret for an item of the built-in template `templateId`.
bool isBuiltinSecretField(std::string_view templateId, std::string_view key, bool inMetadata);

// Replaces every secret value of every item with `marker` (empty values stay
// empty); custom templates mark their own secret fields. Gives how many
// values it replaced.
size_t withholdWorkspaceSecrets(Json& workspaceData, std::string_view marker);

// The same for one item record met outside the workspace data (a version
// sync kept), by its template alone. Anything that is not an item is left as it is.
size_t withholdItemSecrets(Json& item, std::string_view marker);

}  // namespace zarel::vaultformat
