#pragma once
// Reading one account record of a JSON export into a partial entry: the refusals name the
// record by its place and the field by its name, as every JSON export reader does.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/user_error.h"
#include "transfer/export_record.h"
#include "vault/document.h"

namespace qiro::import_records {

inline constexpr const char* kNoSecret = "An imported entry has no secret";

[[noreturn]] inline void refuseField(std::size_t position, std::string_view field,
                                     std::string_view expected) {
  throw UserError("Imported account " + std::to_string(position) + ": " + std::string(field) +
                  " must be " + std::string(expected));
}

[[noreturn]] inline void refuseRecord(std::size_t position) {
  throw UserError("Imported account " + std::to_string(position) + " must be an object");
}

// A member of an object record, or nullptr when it is missing or null.
inline const RecordValue* present(const RecordMembers& members, std::string_view name) {
  const RecordValue* value = members.find(name);
  return value == nullptr || value->kind == RecordValue::Kind::Null ? nullptr : value;
}

inline std::string text(std::size_t position, const RecordValue& value, std::string_view field) {
  if (value.kind != RecordValue::Kind::Text) refuseField(position, field, "text");
  return {value.text.data(), value.text.size()};
}

inline double number(std::size_t position, const RecordValue& value, std::string_view field) {
  if (value.kind != RecordValue::Kind::Number) refuseField(position, field, "a number");
  return value.number;
}

// A record's partial entry, whose setup key is wiped however the record ends.
struct WipedPartial {
  PartialEntry partial;
  WipedPartial() = default;
  WipedPartial(const WipedPartial&) = delete;
  WipedPartial& operator=(const WipedPartial&) = delete;
  ~WipedPartial() { wipe(partial); }
};

}  // namespace qiro::import_records
