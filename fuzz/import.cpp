// The whole import pipeline, as the import view drives it: any text gives entries or one
// user-facing message, and the preview never fails.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/user_error.h"
#include "transfer/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<qiro::Entry> parsed;
  try {
    parsed = qiro::parseImport(text);
  } catch (const qiro::UserError& e) {
    if (std::string_view(e.what()).empty()) __builtin_trap();
  }
  qiro::ImportDraft draft;
  const auto preview = draft.update(text, parsed);
  // Everything parsed is already "in the vault": nothing is new.
  if (!preview.accounts.empty()) __builtin_trap();
  return 0;
}
