#include "otp/base32.h"

#include <stdexcept>

#include "base/user_error.h"
#include "otp/messages.h"

namespace qiro {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int base32Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

template <class Bytes>
Bytes decodeBase32As(std::string_view normalised) {
  Bytes out;
  out.reserve(normalised.size() * 5 / 8);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : normalised) {
    const int v = base32Value(c);
    if (v < 0) throw std::invalid_argument("decodeBase32: character outside the alphabet");
    acc = ((acc << 5) | static_cast<std::uint32_t>(v)) & 0xFFFFu;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFFu));
    }
  }
  return out;
}

}  // namespace

// The texts on the way are the setup key: each is wiped before its memory goes back.
CheckResult<std::string> checkSecret(std::string_view text) {
  std::string kept;
  const ScopedWipe wipeKept(kept);
  kept.reserve(text.size());
  bool invalid = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const std::int32_t cp = nextCodePoint(text, pos);
    if (cp < 0) {
      invalid = true;
      kept.push_back(text[at]);  // counts as "something left", then fails the alphabet
      continue;
    }
    if (cp == '=' || isUnicodeSpace(static_cast<char32_t>(cp))) continue;
    kept.append(text.substr(at, pos - at));
  }
  if (kept.empty()) return CheckResult<std::string>::fail(otp_messages::kNoSecret);
  if (invalid) return CheckResult<std::string>::fail(otp_messages::kAlphabet);

  std::string upper = upperCaseFull(kept);
  const ScopedWipe wipeUpper(upper);
  for (char c : upper) {
    if (base32Value(c) < 0) {
      return CheckResult<std::string>::fail(otp_messages::kAlphabet);
    }
  }
  if (upper.size() < 16) return CheckResult<std::string>::fail(otp_messages::kShortSecret);
  return CheckResult<std::string>::pass(std::move(upper));
}

std::vector<std::uint8_t> decodeBase32(std::string_view normalised) {
  return decodeBase32As<std::vector<std::uint8_t>>(normalised);
}

SecureBytes decodeBase32Key(std::string_view normalised) {
  return decodeBase32As<SecureBytes>(normalised);
}

std::string encodeBase32(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size * 8 + 4) / 5);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    acc = ((acc << 8) | data[i]) & 0xFFFFu;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(kAlphabet[(acc >> bits) & 31u]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (5 - bits)) & 31u]);
  return out;
}

namespace {

// Normalised text re-encoded from its key bytes, which are wiped.
std::string reencoded(std::string_view normalised) {
  const SecureBytes key = decodeBase32Key(normalised);
  return encodeBase32(key.data(), key.size());
}

}  // namespace

std::string canonicalSecret(std::string_view text) {
  auto checked = checkSecret(text);
  const ScopedWipe wipe(checked.payload);
  if (!checked.ok) throw UserError(checked.why);
  return reencoded(checked.payload);
}

bool isCanonicalSecret(std::string_view text) {
  auto checked = checkSecret(text);
  const ScopedWipe wipe(checked.payload);
  if (!checked.ok) return false;
  std::string canonical = reencoded(checked.payload);
  const ScopedWipe wipeCanonical(canonical);
  return text == canonical;
}

}  // namespace qiro
