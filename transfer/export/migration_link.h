#pragma once
// Google Authenticator transfer links (otpauth-migration://offline?data=…) written for a
// phone: the accounts split into parts of at most 10, every part naming the same batch.
// The payload follows Google's public protobuf layout (MigrationPayload: version 1, batch
// size, batch index, batch id), the reverse of transfer/migration.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/secure.h"
#include "vault/document.h"

namespace qiro {

inline constexpr std::size_t kMigrationAccountsPerLink = 10;

struct MigrationExport {
  std::vector<WipingString> links;    // one per QR code, in batch order
  std::vector<std::string> excluded;  // names of the accounts Google Authenticator cannot hold
};

// Whether Google Authenticator can hold the entry: TOTP or HOTP, 6 or 8 digits, and a
// 30-second period for TOTP.
[[nodiscard]] bool migrationCarries(const Entry& entry);

// Every entry not in the Trash, in list order. Excluded entries are named by issuer, else
// account, else "An entry". No links when nothing can go.
[[nodiscard]] MigrationExport migrationExport(const std::vector<Entry>& entries,
                                              std::uint32_t batchId);
// The same under a fresh random batch id.
[[nodiscard]] MigrationExport migrationExport(const std::vector<Entry>& entries);

}  // namespace qiro
