// Google Authenticator transfer links: reading never throws and never reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transfer/migration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto reading = qiro::readMigrationLink(line);
  if (reading.ok) {
    if (reading.payload.entries.size() + reading.payload.skipped.size() > 200) __builtin_trap();
  } else if (reading.why.empty()) {
    __builtin_trap();
  }
  return 0;
}
