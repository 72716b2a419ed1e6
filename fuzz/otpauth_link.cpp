// Arbitrary bytes through the setup-link reader: it must answer with a message or an entry,
// never crash; whatever it accepts must be writable as a link and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/user_error.h"
#include "vault/entry_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = qiro::parseOtpauthLink(text);
  if (!parsed.ok && parsed.why.empty()) std::abort();
  try {
    const qiro::Entry entry = qiro::entryFromLink(text);
    const qiro::Entry back = qiro::entryFromLink(qiro::buildOtpauthLink(entry));
    if (!qiro::sameSecret(entry, back) || back.counter != entry.counter) std::abort();
  } catch (const qiro::UserError&) {
    // A refused link or an entry that fails validation: both carry a message.
  }
  return 0;
}
