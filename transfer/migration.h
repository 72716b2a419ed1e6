#pragma once
// Google Authenticator transfer links (otpauth-migration://offline?data=…): one link of a
// batch read into partial entries, with a message for each account it cannot carry over.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/check_result.h"
#include "vault/document.h"

namespace qiro {

namespace migration_messages {
inline constexpr const char* kCut =
    "Couldn\u2019t read this export: it may be cut off. Copy it again.";
inline constexpr const char* kTooMany = "This export has more than 200 codes.";
inline constexpr const char* kNoAccounts = "This Google Authenticator export holds no accounts.";
inline constexpr const char* kInconsistentPart = "Inconsistent or duplicate Google export part";
// "Google export is incomplete. Add all {parts} parts."
[[nodiscard]] std::string incomplete(double parts);
}  // namespace migration_messages

inline constexpr std::size_t kMaxMigrationLinkLength = 131072;  // UTF-16 code units
inline constexpr std::size_t kMaxMigrationPayloadBytes = 65536;
inline constexpr std::size_t kMaxMigrationAccounts = 200;

// Which link of which batch this is. A link without batch fields is a batch of one, id 0.
struct MigrationBatch {
  double size = 1;  // at least 1
  double index = 0;
  double id = 0;
};

struct MigrationReading {
  // issuer, account, secret (canonical base32), type, algorithm, digits, period 30, counter.
  std::vector<PartialEntry> entries;
  // "<issuer, account or “An entry”>: <why>" for every account that cannot be carried over.
  std::vector<std::string> skipped;
  MigrationBatch batch;
};

// Reads the line, trimmed. Never throws: every unexpected failure reads as `kCut`.
// Failures: `kCut`, `kTooMany`, `kNoAccounts`, and otp_messages' `kNotOtp` for text that is not a
// transfer link with a data value.
[[nodiscard]] CheckResult<MigrationReading> readMigrationLink(std::string_view line) noexcept;

// Batch checking over the links of one import, in order.
class MigrationBatches {
 public:
  // Records the link's part; throws UserError `kInconsistentPart` when its size differs from
  // its batch's or its index was seen before.
  void add(const MigrationBatch& batch);
  // Throws UserError `incomplete(size)` for the first batch (in the order first seen) that
  // lacks parts.
  void checkComplete() const;

 private:
  struct Seen {
    double id;
    double size;
    std::set<double> indexes;
  };
  std::vector<Seen> batches_;
};

}  // namespace qiro
