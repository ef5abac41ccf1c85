#pragma once

namespace zarel {

// The updater's minisign public key, fixed when the app is built (base64 of
// the key file); empty when the build has none.
extern const char* const kUpdatePublicKey;

}  // namespace zarel
