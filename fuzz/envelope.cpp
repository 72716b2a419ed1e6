// readEnvelope on arbitrary bytes: every outcome is an envelope or a UserError. An accepted
// envelope must survive writing and reading back unchanged, and opening it with a key that
// cannot be right must fail authentication, never release anything. Our own compact output
// is read by a shortcut; the same JSON spelt differently (members sorted, spaced) must give
// the same outcome through the general reader.
#include "vault/envelope.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_input.h"
#include "base/user_error.h"

namespace {

std::string outcome(std::string_view text, qiro::VaultEnvelope* envelope = nullptr) {
  try {
    auto read = qiro::readEnvelope(text);
    if (envelope) *envelope = read;
    return "ok " + qiro::envelopeText(read);
  } catch (const qiro::UserError& e) {
    return e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qiro::VaultEnvelope envelope;
  const std::string first = outcome(text, &envelope);

  nlohmann::json json;
  try {
    json = qiro::parseBoundedJson(text, qiro::envelope_messages::kTooDeep);
  } catch (const qiro::UserError&) {
    json = nlohmann::json(nlohmann::json::value_t::discarded);
  }
  if (!json.is_discarded()) {
    const std::string respelt = json.dump(1);
    if (respelt != text && outcome(respelt) != first && !first.starts_with("Backup is not")) {
      std::abort();
    }
  }
  if (!first.starts_with("ok ")) return 0;
  if (qiro::readEnvelope(qiro::envelopeText(envelope)) != envelope) std::abort();
  try {
    (void)qiro::openEnvelope(envelope, qiro::VaultKey{});
    std::abort();  // a forged envelope opened under the all-zero key
  } catch (const qiro::EnvelopeAuthError&) {
  } catch (const qiro::UserError&) {
  }
  return 0;
}
