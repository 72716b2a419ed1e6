#include "transfer/import/freeotp.h"

#include <cmath>

#include "base/text.h"
#include "otp/base32.h"
#include "otp/code_params.h"
#include "transfer/import/records.h"

namespace qiro::freeotp {

using namespace import_records;

namespace {

// The key as Java writes a byte[]: numbers from -128 to 127.
std::string secretOf(std::size_t position, const ExportRecord& record) {
  const RecordValue* list = present(record.own, "secret");
  if (list == nullptr) throw UserError(kNoSecret);
  if (list->kind != RecordValue::Kind::List) refuseField(position, "secret", "a list of bytes");
  std::vector<std::uint8_t> key;
  key.reserve(record.secretBytes.size());
  const ScopedWipe wipe(key);
  for (const double b : record.secretBytes) {
    if (!(b >= -128 && b <= 255) || b != std::floor(b)) {
      refuseField(position, "secret", "a list of bytes");
    }
    key.push_back(static_cast<std::uint8_t>(static_cast<int>(b) & 0xff));
  }
  if (key.empty()) throw UserError(kNoSecret);
  return encodeBase32(key);
}

}  // namespace

Entry readToken(std::size_t position, const ExportRecord& record) {
  if (record.self.kind != RecordValue::Kind::Object) refuseRecord(position);
  WipedPartial wiped;
  PartialEntry& partial = wiped.partial;

  partial.secret = secretOf(position, record);

  const std::string type = [&] {
    const RecordValue* v = present(record.own, "type");
    return v == nullptr ? std::string("totp") : lowerCaseFull(text(position, *v, "type"));
  }();
  const auto known = entryTypeFromString(type);
  if (!known) throw UserError("Unsupported token type: " + type);
  partial.type = *known;

  if (const auto* v = present(record.own, "issuerExt"))
    partial.issuer = text(position, *v, "issuerExt");
  if (const auto* v = present(record.own, "label")) partial.account = text(position, *v, "label");
  if (const auto* v = present(record.own, "algo")) {
    const auto algorithm = entryAlgorithmFromString(upperCaseFull(text(position, *v, "algo")));
    if (!algorithm) refuseField(position, "algo", "SHA1, SHA256 or SHA512");
    partial.algorithm = *algorithm;
  }
  if (const auto* v = present(record.own, "digits"))
    partial.digits = number(position, *v, "digits");
  if (const auto* v = present(record.own, "period"))
    partial.period = number(position, *v, "period");
  if (partial.type == EntryType::Hotp) {
    if (const auto* v = present(record.own, "counter")) {
      partial.counter = number(position, *v, "counter");
    }
  }
  return makeEntry(partial);
}

}  // namespace qiro::freeotp
