// parseVault on arbitrary text: it either refuses with a UserError or returns a document
// that serialises and reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vault/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qiro::VaultDocument doc;
  try {
    doc = qiro::parseVault(text);
  } catch (const qiro::UserError&) {
    return 0;
  }
  const std::string again = qiro::serializeVault(doc);
  if (qiro::parseVault(again) != doc) std::abort();
  if (qiro::serializeVault(qiro::parseVault(again)) != again) std::abort();
  return 0;
}
