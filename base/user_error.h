#pragma once
// The one failure shape of the core: an error whose message is written for the user and
// reaches the page unchanged. Any other exception is an internal fault, and the page shows
// its own fixed fallback text for it.
#include <stdexcept>
#include <string>

namespace qiro {

class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qiro
