// The whole import pipeline, as the import view drives it: any text gives entries or one
// user-facing message, and the preview fails with that message or not at all.
#include "transfer/import.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/user_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<qiro::Entry> parsed;
  std::string why;
  try {
    parsed = qiro::parseImport(text);
  } catch (const qiro::UserError& e) {
    why = e.what();
    if (why.empty()) __builtin_trap();
  }
  qiro::ImportDraft draft;
  try {
    const auto preview = draft.update(text, parsed);
    // Everything parsed is already "in the vault": nothing is new.
    if (!preview.accounts.empty()) __builtin_trap();
  } catch (const qiro::UserError& e) {
    if (why != e.what()) __builtin_trap();
  }
  return 0;
}
