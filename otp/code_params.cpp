#include "otp/code_params.h"

namespace qiro {

std::string_view toString(EntryType t) {
  switch (t) {
    case EntryType::Totp:
      return "totp";
    case EntryType::Hotp:
      return "hotp";
    case EntryType::Steam:
      return "steam";
  }
  return "totp";
}

std::string_view toString(EntryAlgorithm a) {
  switch (a) {
    case EntryAlgorithm::Sha1:
      return "SHA1";
    case EntryAlgorithm::Sha256:
      return "SHA256";
    case EntryAlgorithm::Sha512:
      return "SHA512";
  }
  return "SHA1";
}

std::optional<EntryType> entryTypeFromString(std::string_view s) {
  for (auto t : {EntryType::Totp, EntryType::Hotp, EntryType::Steam}) {
    if (toString(t) == s) return t;
  }
  return std::nullopt;
}

std::optional<EntryAlgorithm> entryAlgorithmFromString(std::string_view s) {
  for (auto a : {EntryAlgorithm::Sha1, EntryAlgorithm::Sha256, EntryAlgorithm::Sha512}) {
    if (toString(a) == s) return a;
  }
  return std::nullopt;
}

}  // namespace qiro
