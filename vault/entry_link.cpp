#include "vault/entry_link.h"

#include <utility>

#include "base/secure.h"

namespace qiro {

PartialEntry partialEntry(OtpLink link) {
  PartialEntry e;
  e.issuer = std::move(link.issuer);
  e.account = std::move(link.account);
  e.secret = std::move(link.secret);
  e.type = link.code.type;
  e.algorithm = link.code.algorithm;
  e.digits = link.code.digits;
  e.period = link.code.period;
  e.counter = static_cast<double>(link.code.counter);
  e.note = std::move(link.note);
  return e;
}

Entry entryFromLink(std::string_view text, std::chrono::system_clock::time_point now) {
  PartialEntry partial = partialEntry(readSetupLink(text));
  if (!partial.note) partial.note = std::string();
  return makeEntry(partial, now);
}

std::string buildOtpauthLink(const Entry& entry) {
  OtpLink link;
  link.issuer = entry.issuer;
  link.account = entry.account;
  link.secret = entry.secret;
  const ScopedWipe wipe(link.secret);
  link.code = codeParams(entry);
  return writeOtpauthLink(link);
}

}  // namespace qiro
