#pragma once
// The committed document of an unlocked vault, as readers take it: immutable, shared, and
// wiped (entries and decoded keys) when the last reader lets go after a change or a lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/secure.h"
#include "vault/document.h"

namespace qiro {

class CommittedVault {
 public:
  explicit CommittedVault(VaultDocument document);
  ~CommittedVault();
  CommittedVault(const CommittedVault&) = delete;
  CommittedVault& operator=(const CommittedVault&) = delete;

  [[nodiscard]] const VaultDocument& document() const noexcept { return document_; }

  // The entry with that id, or nullptr.
  [[nodiscard]] const Entry* find(std::string_view id) const;

  // Codes aligned with the ids asked for: nullopt for an id that is gone or in the Trash.
  struct Codes {
    std::vector<std::optional<std::string>> current;
    std::vector<std::optional<std::string>> next;  // empty unless asked for; nullopt for hotp
  };
  // The code of each id at `seconds` (Unix time) and, with `withNext`, the code of the
  // following time step, both in one pass over the ids. Throws UserError("Invalid device time
  // or counter") when a code cannot be computed.
  [[nodiscard]] Codes codes(std::span<const std::string> ids, double seconds, bool withNext) const;

 private:
  struct Index;
  const Index& index() const;

  VaultDocument document_;
  // Built on the first look-up: the id of each entry and its key, decoded once per commit
  // rather than on every refresh.
  mutable std::once_flag indexed_;
  mutable std::unique_ptr<Index> index_;
};

using CommittedPtr = std::shared_ptr<const CommittedVault>;

[[nodiscard]] inline CommittedPtr commit(VaultDocument document) {
  return std::make_shared<const CommittedVault>(std::move(document));
}

}  // namespace qiro
