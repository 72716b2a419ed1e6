#include "otp/codes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/user_error.h"
#include "otp/messages.h"

namespace qiro {
namespace {

constexpr std::string_view kSteamAlphabet = "23456789BCDFGHJKMNPQRTVWXY";

const char* digestName(EntryAlgorithm a) {
  switch (a) {
    case EntryAlgorithm::Sha1:
      return "SHA1";
    case EntryAlgorithm::Sha256:
      return "SHA256";
    case EntryAlgorithm::Sha512:
      return "SHA512";
  }
  throw std::invalid_argument("unknown hash algorithm");
}

// Fetching the MAC and making a context costs more than the HMAC of 8 bytes, so each
// thread keeps one context per digest and only re-keys it per code.
class MacContexts {
 public:
  MacContexts() = default;
  MacContexts(const MacContexts&) = delete;
  MacContexts& operator=(const MacContexts&) = delete;
  ~MacContexts() {
    for (EVP_MAC_CTX* c : ctx_) EVP_MAC_CTX_free(c);
    EVP_MAC_free(mac_);
  }

  EVP_MAC_CTX* get(EntryAlgorithm a) {
    auto& slot = ctx_[static_cast<std::size_t>(a)];
    if (slot) return slot;
    if (!mac_) {
      mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
      if (!mac_) throw std::runtime_error("HMAC is not available");
    }
    EVP_MAC_CTX* c = EVP_MAC_CTX_new(mac_);
    if (!c) throw std::runtime_error("could not create an HMAC context");
    char digest[16];
    std::snprintf(digest, sizeof digest, "%s", digestName(a));
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (EVP_MAC_CTX_set_params(c, params) != 1) {
      EVP_MAC_CTX_free(c);
      throw std::runtime_error("could not select the HMAC digest");
    }
    slot = c;
    return slot;
  }

  // A context keeps the last key (and the pad states made from it) until it is re-keyed,
  // so each call re-keys what it used with a dummy key before it returns.
  void markUsed(EntryAlgorithm a) { used_[static_cast<std::size_t>(a)] = true; }
  void scrub() noexcept {
    static constexpr std::uint8_t kDummy[16] = {};
    for (std::size_t i = 0; i < ctx_.size(); ++i) {
      if (!used_[i] || !ctx_[i]) continue;
      if (EVP_MAC_init(ctx_[i], kDummy, sizeof kDummy, nullptr) != 1) {
        EVP_MAC_CTX_free(ctx_[i]);  // freeing clears the key as well
        ctx_[i] = nullptr;
      }
      used_[i] = false;
    }
  }

 private:
  EVP_MAC* mac_ = nullptr;
  std::array<EVP_MAC_CTX*, 3> ctx_{};
  std::array<bool, 3> used_{};
};

MacContexts& threadMacs() {
  thread_local MacContexts macs;
  return macs;
}

struct ScrubWhenDone {
  ScrubWhenDone() = default;
  ScrubWhenDone(const ScrubWhenDone&) = delete;
  ScrubWhenDone& operator=(const ScrubWhenDone&) = delete;
  ~ScrubWhenDone() { threadMacs().scrub(); }
};

std::uint32_t truncatedHmacKeepingContext(std::span<const std::uint8_t> key, std::uint64_t counter,
                                          EntryAlgorithm algorithm) {
  std::array<std::uint8_t, 8> message{};
  for (int i = 7; i >= 0; --i) {
    message[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counter & 0xFFu);
    counter >>= 8;
  }
  MacContexts& macs = threadMacs();
  EVP_MAC_CTX* ctx = macs.get(algorithm);
  macs.markUsed(algorithm);
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
  std::size_t macLen = 0;
  if (EVP_MAC_init(ctx, key.data(), key.size(), nullptr) != 1 ||
      EVP_MAC_update(ctx, message.data(), message.size()) != 1 ||
      EVP_MAC_final(ctx, mac.data(), &macLen, mac.size()) != 1 || macLen < 20) {
    throw std::runtime_error("HMAC computation failed");
  }
  const std::size_t offset = mac[macLen - 1] & 0x0Fu;
  return (static_cast<std::uint32_t>(mac[offset] & 0x7Fu) << 24) |
         (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
         (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
         static_cast<std::uint32_t>(mac[offset + 3]);
}

// The code of a key at `seconds` (or at the counter, for hotp); the caller scrubs the MAC
// contexts.
std::string codeKeepingContext(const CodeParams& params, std::span<const std::uint8_t> key,
                               double seconds) {
  std::uint64_t counter = 0;
  if (params.type == EntryType::Hotp) {
    if (params.counter < 0) throw UserError(otp_messages::kInvalidTime);
    counter = static_cast<std::uint64_t>(params.counter);
  } else {
    if (params.period < 1) throw std::invalid_argument("period must be positive");
    const double steps = std::floor(seconds / params.period);
    // NaN fails both comparisons and so lands here too.
    if (!(steps >= 0 && steps <= static_cast<double>(kMaxWhole))) {
      throw UserError(otp_messages::kInvalidTime);
    }
    counter = static_cast<std::uint64_t>(steps);
  }
  if (counter > kMaxWhole) throw UserError(otp_messages::kInvalidTime);

  if (params.type == EntryType::Steam) {
    // Steam ignores the stored digits and algorithm: always SHA-1 over the full value.
    return formatSteamCode(truncatedHmacKeepingContext(key, counter, EntryAlgorithm::Sha1));
  }
  if (params.digits < 5 || params.digits > 10) throw std::invalid_argument("digits must be 5-10");
  return formatDecimalCode(truncatedHmacKeepingContext(key, counter, params.algorithm),
                           params.digits);
}

}  // namespace

std::uint32_t truncatedHmac(std::span<const std::uint8_t> key, std::uint64_t counter,
                            EntryAlgorithm algorithm) {
  const ScrubWhenDone scrub;
  return truncatedHmacKeepingContext(key, counter, algorithm);
}

std::string formatDecimalCode(std::uint32_t value, int digits) {
  if (digits < 5 || digits > 10) throw std::invalid_argument("digits must be 5-10");
  std::uint64_t modulus = 1;
  for (int i = 0; i < digits; ++i) modulus *= 10;
  std::uint64_t v = value % modulus;
  std::string out(static_cast<std::size_t>(digits), '0');
  for (std::size_t i = out.size(); i-- > 0 && v > 0;) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return out;
}

std::string formatSteamCode(std::uint32_t value) {
  std::string out;
  out.reserve(5);
  for (int i = 0; i < 5; ++i) {
    out.push_back(kSteamAlphabet[value % 26]);
    value /= 26;
  }
  return out;
}

std::string hotpCode(std::span<const std::uint8_t> key, std::uint64_t counter, int digits,
                     EntryAlgorithm algorithm) {
  if (counter > kMaxWhole) throw std::invalid_argument("counter above 2^53 - 1");
  if (digits < 5 || digits > 10) throw std::invalid_argument("digits must be 5-10");
  return formatDecimalCode(truncatedHmac(key, counter, algorithm), digits);
}

std::string otpCode(const CodeParams& params, std::span<const std::uint8_t> key, double seconds) {
  const ScrubWhenDone scrub;
  return codeKeepingContext(params, key, seconds);
}

CodeBatch::~CodeBatch() { threadMacs().scrub(); }

std::string CodeBatch::code(const CodeParams& params, std::span<const std::uint8_t> key,
                            double seconds) {
  return codeKeepingContext(params, key, seconds);
}

double unixNow() {
  using namespace std::chrono;
  return static_cast<double>(
             duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) /
         1000.0;
}

double nextCodeTime(int period, double seconds) {
  return (std::floor(seconds / period) + 1) * period;
}

int secondsLeft(int period, double seconds) {
  if (period < 1) throw std::invalid_argument("period must be positive");
  if (!std::isfinite(seconds)) return period;
  const double whole = std::floor(seconds);
  double rem = std::fmod(whole, static_cast<double>(period));
  if (rem < 0) rem += period;
  return period - static_cast<int>(rem);
}

std::string groupCode(std::string_view code) {
  if (code.size() <= 5) return std::string(code);
  const std::size_t half = code.size() / 2;
  std::string out;
  out.reserve(code.size() + 1);
  out.append(code.substr(0, half)).push_back(' ');
  out.append(code.substr(half));
  return out;
}

}  // namespace qiro
