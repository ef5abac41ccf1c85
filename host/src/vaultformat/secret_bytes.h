#pragma once

#include <sodium.h>

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace zarel::vaultformat {

// Bytes of a key or a plaintext that must not outlive their use: overwritten
// with zeros (sodium_memzero) when dropped. Sized once, never grown, so no
// copy is left behind in freed memory.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size) : bytes_(size) {}
  SecretBytes(const void* data, size_t size)
      : bytes_(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size) {}
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(); }

  // An explicit copy, so that every copy of key material is visible.
  SecretBytes copy() const { return SecretBytes(bytes_.data(), bytes_.size()); }

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

  // Keeps the first `size` bytes and zeroes the rest (for buffers sized to a bound).
  void shrink(size_t size) {
    if (size >= bytes_.size()) return;
    sodium_memzero(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
  }

 private:
  void wipe() {
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
  }

  std::vector<unsigned char> bytes_;
};

}  // namespace zarel::vaultformat
