// readEnvelope on arbitrary bytes: every outcome is an envelope or a UserError. An accepted
// envelope must survive writing and reading back unchanged, and opening it with a key that
// cannot be right must fail authentication, never release anything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "otp/user_error.h"
#include "vault/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qiro::VaultEnvelope envelope;
  try {
    envelope = qiro::readEnvelope(text);
  } catch (const qiro::UserError&) {
    return 0;
  }
  if (qiro::readEnvelope(qiro::envelopeText(envelope)) != envelope) std::abort();
  try {
    (void)qiro::openEnvelope(envelope, qiro::VaultKey{});
    std::abort();  // a forged envelope opened under the all-zero key
  } catch (const qiro::EnvelopeAuthError&) {
  } catch (const qiro::UserError&) {
  }
  return 0;
}
