// Other authenticators' JSON exports: any JSON document is read or refused with a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/user_error.h"
#include "transfer/import.h"
#include "transfer/json_export.h"
#include "base/json_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto document = qiro::parseBoundedJson<qiro::WipingJson>(text, qiro::import_messages::kTooDeep);
    if (document.is_discarded()) return 0;
    const auto entries = qiro::readJsonExport(document);
    if (entries.empty() || entries.size() > qiro::kMaxExportAccounts) __builtin_trap();
  } catch (const qiro::UserError&) {
  }
  return 0;
}
