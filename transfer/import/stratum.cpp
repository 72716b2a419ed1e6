#include "transfer/import/stratum.h"

#include <array>
#include <string_view>

#include "otp/base32.h"
#include "otp/code_params.h"
#include "transfer/import/records.h"

namespace qiro::stratum {

using namespace import_records;

namespace {

// A small whole number as a switch takes it; anything else as -1, which no case names.
int wholeCode(double value) {
  return value >= 0 && value <= 16 && value == static_cast<int>(value) ? static_cast<int>(value)
                                                                       : -1;
}

}  // namespace

Entry readAuthenticator(std::size_t position, const ExportRecord& record) {
  if (record.self.kind != RecordValue::Kind::Object) refuseRecord(position);
  WipedPartial wiped;
  PartialEntry& partial = wiped.partial;

  const RecordValue* type = present(record.own, "Type");
  if (type == nullptr) refuseField(position, "Type", "a number");
  // Type codes as the backup numbers them; Mobile-OTP and Yandex have no entry type here.
  static constexpr std::array<std::string_view, 6> kTypes = {"",           "hotp",  "totp",
                                                             "mobile-otp", "steam", "yandex"};
  const int code = wholeCode(number(position, *type, "Type"));
  const std::string typeName = code > 0 && code < static_cast<int>(kTypes.size())
                                   ? std::string(kTypes[static_cast<std::size_t>(code)])
                                   : type->shownNumber();
  const auto known = entryTypeFromString(typeName);
  if (!known) throw UserError("Unsupported token type: " + typeName);
  partial.type = *known;
  const RecordValue* secret = present(record.own, "Secret");
  if (secret == nullptr) throw UserError(kNoSecret);
  std::string secretText = text(position, *secret, "Secret");
  const ScopedWipe wipeSecret(secretText);
  partial.secret = canonicalSecret(secretText);

  if (const auto* v = present(record.own, "Issuer")) partial.issuer = text(position, *v, "Issuer");
  if (const auto* v = present(record.own, "Username")) {
    partial.account = text(position, *v, "Username");
  }
  if (const auto* v = present(record.own, "Algorithm")) {
    static constexpr std::array<EntryAlgorithm, 3> kAlgorithms = {
        EntryAlgorithm::Sha1, EntryAlgorithm::Sha256, EntryAlgorithm::Sha512};
    const int algorithm = wholeCode(number(position, *v, "Algorithm"));
    if (algorithm < 0 || algorithm >= static_cast<int>(kAlgorithms.size())) {
      refuseField(position, "Algorithm", "0, 1 or 2");
    }
    partial.algorithm = kAlgorithms[static_cast<std::size_t>(algorithm)];
  }
  if (const auto* v = present(record.own, "Digits"))
    partial.digits = number(position, *v, "Digits");
  if (const auto* v = present(record.own, "Period"))
    partial.period = number(position, *v, "Period");
  if (const auto* v = present(record.own, "Counter")) {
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
