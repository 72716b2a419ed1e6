#include "transfer/migration.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/base64.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/user_error.h"
#include "otp/base32.h"
#include "otp/messages.h"
#include "transfer/import_entry.h"
#include "transfer/protobuf.h"

namespace qiro {

std::string migration_messages::incomplete(double parts) {
  return "Google export is incomplete. Add all " + formatWhole(parts) + " parts.";
}

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The percent-decoded payload text of the first "data=" piece, or nothing.
std::optional<std::string> payloadText(std::string_view line) {
  constexpr std::string_view scheme = "otpauth-migration:";
  constexpr std::string_view host = "//offline?";
  if (!line.starts_with(scheme)) return std::nullopt;
  std::string_view rest = line.substr(scheme.size());
  if (rest.size() < host.size() || !equalsIgnoringAsciiCase(rest.substr(0, host.size()), host)) {
    return std::nullopt;
  }
  std::string_view query = rest.substr(host.size());
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (piece.starts_with("data=")) return percentDecode(piece.substr(5));
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

// The payload text in either base64 alphabet; a "+" that became a space is read back.
std::optional<SecureBytes> payloadBytes(std::string text) {
  for (char& c : text) {
    if (c == ' ' || c == '-') c = '+';
    if (c == '_') c = '/';
  }
  SecureBytes bytes;
  if (!base64::decode(text, bytes, base64::Padding::strict)) return std::nullopt;
  return bytes;
}

const ProtoField* first(const std::vector<ProtoField>& fields, double number) {
  for (const ProtoField& f : fields) {
    if (f.number == number) return &f;
  }
  return nullptr;
}

// A varint field's value; absent (or sent with another wire type) reads as 0.
double varintOf(const ProtoField* field) {
  return field != nullptr && field->wireType == 0 ? field->varint : 0;
}

std::string textOf(const ProtoField* field) {
  if (field == nullptr || field->wireType != 2) return {};
  return toValidUtf8(field->bytes);
}

struct AccountReading {
  std::optional<PartialEntry> entry;
  std::string skipped;
};

std::optional<AccountReading> readAccount(std::string_view message) {
  const auto fields = readProtoFields(message);
  if (!fields) return std::nullopt;

  const std::string name = textOf(first(*fields, 2));
  const std::string issuerField = trimUnicodeSpace(textOf(first(*fields, 3)));
  std::string issuer, account;
  if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    issuer = issuerField.empty() ? trimUnicodeSpace(name.substr(0, colon)) : issuerField;
    account = trimUnicodeSpace(name.substr(colon + 1));
  } else {
    issuer = issuerField;
    account = trimUnicodeSpace(name);
  }

  const double algorithm = varintOf(first(*fields, 4));
  const double digits = varintOf(first(*fields, 5));
  const double type = varintOf(first(*fields, 6));
  const double counter = varintOf(first(*fields, 7));

  AccountReading result;
  const std::string displayName = !issuer.empty()    ? issuer
                                  : !account.empty() ? account
                                                     : "An entry";
  const auto skip = [&](std::string_view why) {
    result.skipped = displayName + ": " + std::string(why);
    return result;
  };
  if (algorithm == 4) return skip(otp_messages::kMd5);
  if (algorithm > 3) return skip(otp_messages::kAlgorithm);
  if (digits > 2) return skip(otp_messages::kDigits);
  if (type > 2 || counter > static_cast<double>(kMaxWhole)) return skip(otp_messages::kNotOtp);

  const ProtoField* secretField = first(*fields, 1);
  std::string key;
  if (secretField != nullptr && secretField->wireType == 2) key = std::string(secretField->bytes);
  const auto checked =
      checkSecret(encodeBase32(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
  if (!checked.ok) return skip(checked.why);

  PartialEntry entry;
  entry.issuer = issuer;
  entry.account = account;
  entry.secret = checked.payload;
  entry.type = type == 1 ? EntryType::Hotp : EntryType::Totp;
  entry.algorithm = algorithm == 2   ? EntryAlgorithm::Sha256
                    : algorithm == 3 ? EntryAlgorithm::Sha512
                                     : EntryAlgorithm::Sha1;
  entry.digits = digits == 2 ? 8 : 6;
  entry.period = 30;
  entry.counter = type == 1 ? counter : 0;
  result.entry = std::move(entry);
  return result;
}

CheckResult<MigrationReading> read(std::string_view raw) {
  using Result = CheckResult<MigrationReading>;
  const auto cut = [] { return Result::fail(migration_messages::kCut); };

  const std::string line = trimUnicodeSpace(raw);

  if (line.size() > kMaxMigrationLinkLength && utf16Length(line) > kMaxMigrationLinkLength) {
    return cut();
  }
  auto text = payloadText(line);
  if (!text) return Result::fail(otp_messages::kNotOtp);
  const auto bytes = payloadBytes(std::move(*text));
  if (!bytes || bytes->empty() || bytes->size() > kMaxMigrationPayloadBytes) return cut();
  const std::string_view payload(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto fields = readProtoFields(payload);
  if (!fields) return cut();

  const auto accounts = std::count_if(fields->begin(), fields->end(), [](const ProtoField& f) {
    return f.number == 1 && f.wireType == 2;
  });
  if (static_cast<std::size_t>(accounts) > kMaxMigrationAccounts) {
    return Result::fail(migration_messages::kTooMany);
  }
  if (accounts == 0) return Result::fail(migration_messages::kNoAccounts);

  const auto firstVarint = [&](double number) -> double {
    for (const ProtoField& f : *fields) {
      if (f.number == number && f.wireType == 0) return f.varint;
    }
    return 0;
  };
  MigrationReading reading;
  reading.batch.size = std::max(1.0, firstVarint(3));
  reading.batch.index = firstVarint(4);
  reading.batch.id = firstVarint(5);

  for (const ProtoField& f : *fields) {
    if (f.number != 1 || f.wireType != 2) continue;
    auto account = readAccount(f.bytes);
    if (!account) return cut();
    if (account->entry) {
      reading.entries.push_back(std::move(*account->entry));
    } else {
      reading.skipped.push_back(std::move(account->skipped));
    }
  }
  return Result::pass(std::move(reading));
}

}  // namespace

CheckResult<MigrationReading> readMigrationLink(std::string_view line) noexcept {
  try {
    return read(line);
  } catch (...) {
    try {
      return CheckResult<MigrationReading>::fail(migration_messages::kCut);
    } catch (...) {
      return {};
    }
  }
}

void MigrationBatches::add(const MigrationBatch& batch) {
  for (Seen& seen : batches_) {
    if (seen.id != batch.id) continue;
    if (seen.size != batch.size || !seen.indexes.insert(batch.index).second) {
      throw UserError(migration_messages::kInconsistentPart);
    }
    return;
  }
  batches_.push_back({batch.id, batch.size, {batch.index}});
}

void MigrationBatches::checkComplete() const {
  for (const Seen& seen : batches_) {
    if (static_cast<double>(seen.indexes.size()) != seen.size) {
      throw UserError(migration_messages::incomplete(seen.size));
    }
  }
}

}  // namespace qiro
