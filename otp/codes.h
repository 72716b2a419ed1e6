#pragma once
// One-time codes from code parameters and key bytes: HOTP (RFC 4226), TOTP (RFC 6238)
// and Steam Guard codes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/check_result.h"
#include "base/numbers.h"
#include "otp/code_params.h"

namespace qiro {

// The 31-bit dynamically truncated HMAC of the counter (RFC 4226 section 5.3). The MAC
// context of each algorithm is created once per thread and reused; no key stays in it
// after a call returns.
// A failure of the cryptography library throws std::runtime_error.
std::uint32_t truncatedHmac(std::span<const std::uint8_t> key, std::uint64_t counter,
                            EntryAlgorithm algorithm);

// A truncated value as `digits` decimal digits, padded with "0" on the left.
std::string formatDecimalCode(std::uint32_t value, int digits);
// A truncated value as five Steam characters, least significant base-26 digit first.
std::string formatSteamCode(std::uint32_t value);

// Exactly `digits` (5–10) decimal digits. Throws std::invalid_argument for digits outside
// 5–10 or a counter above kMaxWhole.
std::string hotpCode(std::span<const std::uint8_t> key, std::uint64_t counter, int digits,
                     EntryAlgorithm algorithm = EntryAlgorithm::Sha1);

// The code of a key at Unix time `seconds` (fractions allowed; whole seconds and their
// fractions give the same code), or at the counter for hotp. The one failure is
// qiro::UserError("Invalid device time or counter") for a counter that is not a whole
// number 0 to 2^53 − 1: a clock before 1970, NaN, a time too large to count steps.
[[nodiscard]] std::string otpCode(const CodeParams& params, std::span<const std::uint8_t> key,
                                  double seconds);

// Codes over keys decoded beforehand (the codes of a list refresh): the thread's MAC
// contexts are reused from code to code and cleared of the last key when the batch ends.
// Use on one thread, and compute no other code on it while the batch lives.
class CodeBatch {
 public:
  CodeBatch() = default;
  ~CodeBatch();
  CodeBatch(const CodeBatch&) = delete;
  CodeBatch& operator=(const CodeBatch&) = delete;

  // As otpCode.
  [[nodiscard]] std::string code(const CodeParams& params, std::span<const std::uint8_t> key,
                                 double seconds);
};

// Unix time now, with its fraction.
double unixNow();

// The first second of the step after the one holding `seconds`: where the next code starts.
double nextCodeTime(int period, double seconds);
// period − (floor(t) mod period): 1 … period.
int secondsLeft(int period, double seconds);

// "123456" → "123 456"; codes of up to 5 characters unchanged.
std::string groupCode(std::string_view code);

}  // namespace qiro
