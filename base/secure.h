#pragma once
// Memory that held a key, a passphrase or decrypted vault data is overwritten before it is
// given back to the allocator, so a later heap dump or a reused page does not show it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qiro {

// Overwrites bytes in a way the compiler may not drop.
void secureWipe(void* data, std::size_t size) noexcept;

// Overwrites the whole buffer of a string (capacity, not only size) and empties it.
void wipeString(std::string& text) noexcept;

// What a scope may hold that carries a secret; other kinds declare their own wipe() beside
// them (entries and documents in vault/document.h).
inline void wipe(std::string& text) noexcept { wipeString(text); }
inline void wipe(std::vector<std::uint8_t>& bytes) noexcept {
  secureWipe(bytes.data(), bytes.size());
}
// Every text of a JSON tree, member names included; leaves it null (base/secure_json.cpp).
// NOLINTNEXTLINE(bugprone-exception-escape): only the walk list's std::bad_alloc, ending the program.
void wipe(nlohmann::json& value) noexcept;
template <class T>
void wipe(std::vector<T>& items) noexcept {
  for (T& item : items) wipe(item);
}

// Wipes what a scope holds when it ends, however it ends, unless keep() said it was handed
// on whole.
template <class T>
class ScopedWipe {
 public:
  explicit ScopedWipe(T& value) noexcept : value_(&value) {}
  ~ScopedWipe() {
    if (value_ != nullptr) wipe(*value_);
  }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;
  void keep() noexcept { value_ = nullptr; }

 private:
  T* value_;
};

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  // NOLINTNEXTLINE(google-explicit-constructor): containers rebind allocators implicitly.
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T is a pointer where a deque rebinds it for its map.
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

// Small secrets (the key, its salt, passphrases) live in locked memory: a heap of its own
// (OpenSSL's secure heap), kept out of swap and core dumps, overwritten when freed. Sets it
// up once, at start, before any secret is made; true when its pages are locked. Fails soft:
// without it (no room under RLIMIT_MEMLOCK, say) secrets go to the ordinary heap and are
// still overwritten when freed.
bool lockSecretMemory() noexcept;

namespace secret_memory_detail {
void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;
}  // namespace secret_memory_detail

// Allocates from the locked heap when it is set up and has room, else from the ordinary
// heap; either way wiped when freed.
template <class T>
struct SecretAllocator {
  using value_type = T;
  SecretAllocator() noexcept = default;
  template <class U>
  // NOLINTNEXTLINE(google-explicit-constructor): containers rebind allocators implicitly.
  SecretAllocator(const SecretAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(secret_memory_detail::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { secret_memory_detail::release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SecretAllocator<U>&) const noexcept {
    return true;
  }
};

// A passphrase or a salt. Its text is always on the heap (never inline in the object, where
// the locked heap could not hold it).
class SecretString {
 public:
  SecretString() { text_.reserve(kInline + 1); }
  explicit SecretString(std::string_view text) : SecretString() { text_.assign(text); }
  SecretString(const SecretString& other) : SecretString(other.view()) {}
  SecretString& operator=(std::string_view text) {
    clear();
    text_.reserve(std::max(text.size(), kInline + 1));
    text_.assign(text);
    return *this;
  }
  SecretString& operator=(const SecretString& other) {
    if (this != &other) *this = other.view();
    return *this;
  }

  [[nodiscard]] std::string_view view() const noexcept { return text_; }
  // NOLINTNEXTLINE(google-explicit-constructor): read as text wherever text is asked for.
  operator std::string_view() const noexcept { return text_; }
  [[nodiscard]] const char* data() const noexcept { return text_.data(); }
  [[nodiscard]] std::size_t size() const noexcept { return text_.size(); }
  [[nodiscard]] bool empty() const noexcept { return text_.empty(); }
  void clear() noexcept {
    secureWipe(text_.data(), text_.size());
    text_.clear();
  }

 private:
  static constexpr std::size_t kInline = 15;  // libstdc++'s inline capacity
  std::basic_string<char, std::char_traits<char>, SecretAllocator<char>> text_;
};

// A 256-bit AES-GCM key, in locked memory. It is never serialised; it is wiped when
// destroyed.
class VaultKey {
 public:
  static constexpr std::size_t kSize = 32;
  VaultKey() : bytes_(kSize, 0) {}
  VaultKey(const VaultKey&) = default;
  VaultKey& operator=(const VaultKey&) = default;

  [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_.data(); }
  [[nodiscard]] std::uint8_t* data() noexcept { return bytes_.data(); }
  bool operator==(const VaultKey& other) const noexcept;

 private:
  std::vector<std::uint8_t, SecretAllocator<std::uint8_t>> bytes_;
};

}  // namespace qiro
