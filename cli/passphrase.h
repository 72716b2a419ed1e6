#pragma once
// Where the command's passphrases come from: the terminal, without echo, or one line each
// from a descriptor the caller opened (--passphrase-fd N), in the order they are asked for.
// Never from an argument or the environment.
#include <optional>
#include <string_view>

#include "base/secure.h"

namespace qiro::cli {

class Passphrases {
 public:
  // nullopt: the controlling terminal.
  explicit Passphrases(std::optional<int> fd) : fd_(fd) {}

  // One passphrase; the prompt goes to the terminal (nothing is written for a descriptor).
  // Throws UserError when there is no terminal or the descriptor has no further line.
  [[nodiscard]] WipingString ask(std::string_view prompt);

 private:
  std::optional<int> fd_;
};

}  // namespace qiro::cli
