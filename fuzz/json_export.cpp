// Other authenticators' JSON exports: any JSON document is read or refused with a message.
#include "transfer/json_export.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/user_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto entries = qiro::readJsonExport(text);
    if (!entries) return 0;
    if (entries->empty() || entries->size() > qiro::kMaxExportAccounts) __builtin_trap();
  } catch (const qiro::UserError&) {
  }
  return 0;
}
