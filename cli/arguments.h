#pragma once
// The command line: one command, its options and its operands, checked against the
// command's own table before anything is read or asked for.
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::cli {

// A command line that names no command, an unknown option or a wrong number of operands:
// exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Command { Create, List, Code, Import, Backup, BackupVerify, Export };

struct Arguments {
  std::optional<Command> command;  // none: the program's own --help
  bool help = false;
  std::set<std::string, std::less<>> flags;  // "--json", "--all", …
  std::optional<std::string> format;         // export --format
  std::optional<int> passphraseFd;
  std::vector<std::string> operands;

  [[nodiscard]] bool has(std::string_view flag) const { return flags.contains(flag); }
};

// Throws UsageError.
[[nodiscard]] Arguments parseArguments(int argc, char** argv);

// The text of --help: the program's, or one command's.
[[nodiscard]] std::string helpText(std::optional<Command> command);
// "qiro-auth-cli backup verify", … for messages.
[[nodiscard]] std::string commandName(Command command);

}  // namespace qiro::cli
