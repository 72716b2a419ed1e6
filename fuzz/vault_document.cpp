// parseVault on arbitrary text: it either refuses with a UserError or returns a document
// that passes the in-memory checks and serialises and reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
  qiro::validateVault(doc);
  const std::string again = qiro::serializeVault(doc);
  if (again != qiro::toJson(doc).dump()) std::abort();
  if (qiro::parseVault(again) != doc) std::abort();
  if (qiro::serializeVault(qiro::parseVault(again)) != again) std::abort();
  return 0;
}
