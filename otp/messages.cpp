#include "otp/messages.h"

#include <stdexcept>
#include <string>

namespace qiro {

std::string_view otpMessage(std::string_view key) {
  for (const auto& [k, text] : otpMessages) {
    if (k == key) return text;
  }
  throw std::out_of_range("unknown otp message key: " + std::string(key));
}

}  // namespace qiro
