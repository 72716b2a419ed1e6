#include "transfer/import/stratum.h"

#include "otp/base32.h"
#include "transfer/import/records.h"

namespace qiro::stratum {

using namespace import_records;

Entry readAuthenticator(std::size_t position, const WipingJson& record) {
  if (!record.is_object()) refuseRecord(position);
  WipedPartial wiped;
  PartialEntry& partial = wiped.partial;

  const WipingJson* type = present(record, "Type");
  if (type == nullptr) refuseField(position, "Type", "a number");
  switch (static_cast<int>(number(position, *type, "Type"))) {
    case 1: partial.type = EntryType::Hotp; break;
    case 2: partial.type = EntryType::Totp; break;
    case 3: throw UserError("Unsupported token type: mobile-otp");
    case 4: partial.type = EntryType::Steam; break;
    case 5: throw UserError("Unsupported token type: yandex");
    default: throw UserError("Unsupported token type: " + plainText(type->dump()));
  }
  const WipingJson* secret = present(record, "Secret");
  if (secret == nullptr) throw UserError("An imported entry has no secret");
  std::string secretText = text(position, *secret, "Secret");
  const ScopedWipe wipeSecret(secretText);
  partial.secret = canonicalSecret(secretText);

  if (const auto* v = present(record, "Issuer")) partial.issuer = text(position, *v, "Issuer");
  if (const auto* v = present(record, "Username")) {
    partial.account = text(position, *v, "Username");
  }
  if (const auto* v = present(record, "Algorithm")) {
    switch (static_cast<int>(number(position, *v, "Algorithm"))) {
      case 0: partial.algorithm = EntryAlgorithm::Sha1; break;
      case 1: partial.algorithm = EntryAlgorithm::Sha256; break;
      case 2: partial.algorithm = EntryAlgorithm::Sha512; break;
      default: refuseField(position, "Algorithm", "0, 1 or 2");
    }
  }
  if (const auto* v = present(record, "Digits")) partial.digits = number(position, *v, "Digits");
  if (const auto* v = present(record, "Period")) partial.period = number(position, *v, "Period");
  if (const auto* v = present(record, "Counter")) {
    partial.counter = number(position, *v, "Counter");
  }
  // Steam codes are five characters whatever the backup says.
  if (partial.type == EntryType::Steam) {
    partial.digits = 5;
    partial.counter.reset();
  } else if (partial.type == EntryType::Totp) {
    partial.counter.reset();
  }
  return makeEntry(partial);
}

}  // namespace qiro::stratum
