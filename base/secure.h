#pragma once
// Memory that held a key, a passphrase or decrypted vault data is overwritten before it is
// given back to the allocator, so a later heap dump or a reused page does not show it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qiro {

// Overwrites bytes in a way the compiler may not drop.
void secureWipe(void* data, std::size_t size) noexcept;

// Overwrites the whole buffer of a string (capacity, not only size) and empties it.
void wipeString(std::string& text) noexcept;

// Wipes a string when the scope ends, however it ends.
class ScopedWipe {
 public:
  explicit ScopedWipe(std::string& text) noexcept : text_(text) {}
  ~ScopedWipe() { wipeString(text_); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  std::string& text_;
};

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: allocator rebinding
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secureWipe(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// A byte buffer wiped when freed (also on growth, since the old block is freed).
using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// A string whose heap buffer is wiped when freed. Short strings live inline, out of the
// allocator's reach.
using WipingString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// A 256-bit AES-GCM key. It is never serialised; it is wiped when destroyed.
class VaultKey {
 public:
  static constexpr std::size_t kSize = 32;
  VaultKey() = default;
  VaultKey(const VaultKey&) = default;
  VaultKey& operator=(const VaultKey&) = default;
  ~VaultKey() { secureWipe(bytes_.data(), bytes_.size()); }

  [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_.data(); }
  [[nodiscard]] std::uint8_t* data() noexcept { return bytes_.data(); }
  bool operator==(const VaultKey& other) const noexcept;

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace qiro
