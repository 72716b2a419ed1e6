// The CSV dialect and the Bitwarden column mapping: user-facing failures only.
#include "transfer/csv.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/user_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto records = qiro::parseCsv(text);
    if (records.size() > qiro::kMaxCsvRecords) __builtin_trap();
    for (const auto& record : records) {
      if (record.blank()) __builtin_trap();  // blank records are dropped
    }
  } catch (const qiro::UserError&) {
  }
  try {
    (void)qiro::readCsvExport(text);
  } catch (const qiro::UserError&) {
  }
  return 0;
}
