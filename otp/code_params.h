#pragma once
// What a one-time code is computed from, besides the key: the kind of code, the hash, the
// length, the time step and the counter.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qiro {

enum class EntryType { Totp, Hotp, Steam };          // "totp", "hotp", "steam"
enum class EntryAlgorithm { Sha1, Sha256, Sha512 };  // "SHA1", "SHA256", "SHA512"

// The stored and linked names, and back (nullopt for anything else, case-sensitive).
[[nodiscard]] std::string_view toString(EntryType);
[[nodiscard]] std::string_view toString(EntryAlgorithm);
[[nodiscard]] std::optional<EntryType> entryTypeFromString(std::string_view);
[[nodiscard]] std::optional<EntryAlgorithm> entryAlgorithmFromString(std::string_view);

struct CodeParams {
  EntryType type = EntryType::Totp;
  EntryAlgorithm algorithm = EntryAlgorithm::Sha1;
  int digits = 6;            // ignored for steam
  int period = 30;           // seconds; ignored for hotp
  std::int64_t counter = 0;  // hotp only

  bool operator==(const CodeParams&) const = default;
};

}  // namespace qiro
