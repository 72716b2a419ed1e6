#include "cli/arguments.h"

#include <array>
#include <charconv>

namespace qiro::cli {
namespace {

struct CommandSpec {
  Command command;
  std::string_view name;      // as typed, "backup verify" included
  std::string_view operands;  // usage words, e.g. "QUERY"
  std::size_t operandCount;
  std::vector<std::string_view> flags;
  bool takesFormat;
  std::string_view summary;
  std::string_view details;
};

const std::array<CommandSpec, 7>& commands() {
  static const std::array<CommandSpec, 7> table{{
      {Command::Create,
       "create",
       "",
       0,
       {},
       false,
       "create a new encrypted vault",
       "Asks for a new vault passphrase (14 to 1024 characters) twice and stores a new, empty\n"
       "vault. Refuses when a vault is already stored.\n"},
      {Command::List,
       "list",
       "",
       0,
       {"--json", "--all"},
       false,
       "list the accounts in the vault's sort order",
       "Prints one line per account not in the Trash: its issuer, its account and its type.\n"
       "  --all   the accounts in the Trash too\n"
       "  --json  an array of the accounts' fields, without their setup secrets\n"},
      {Command::Code,
       "code",
       "QUERY",
       1,
       {"--next", "--advance", "--json"},
       false,
       "print the code of the one account that matches QUERY",
       "QUERY is searched in the alias, issuer, account and tags of the accounts not in the\n"
       "Trash, ignoring case, as the window's search does. Prints the code and the seconds it\n"
       "has left (the counter for an HOTP account). Printing a code counts as a use.\n"
       "More than one match: lists them and exits with status 1.\n"
       "  --next     the code of the next time step\n"
       "  --advance  HOTP: advance the counter first, then print the new code\n"
       "  --json     {\"issuer\", \"account\", \"code\", \"secondsLeft\"} (null for HOTP)\n"},
      {Command::Import,
       "import",
       "FILE",
       1,
       {"--dry-run", "--json"},
       false,
       "import the accounts of another authenticator's export",
       "Reads setup links, Google Authenticator transfer links and the JSON and CSV exports\n"
       "the window's import reads, shows how many accounts are new and imports them all or\n"
       "nothing. Accounts already in the vault, Trash included, are skipped.\n"
       "  --dry-run  show what would be imported; change nothing\n"
       "  --json     {\"ready\", \"duplicates\", \"accounts\": [{\"issuer\", \"account\", "
       "\"type\"}]}\n"},
      {Command::Backup,
       "backup",
       "FILE",
       1,
       {},
       false,
       "write an encrypted backup to a new FILE",
       "Asks for the vault passphrase, then for a backup passphrase (14 to 1024 characters)\n"
       "twice, and writes the vault encrypted under it to FILE, which must not exist yet.\n"},
      {Command::BackupVerify,
       "backup verify",
       "FILE",
       1,
       {},
       false,
       "check that a backup opens, without restoring it",
       "Asks for the backup's passphrase, opens and validates FILE, and prints its number of\n"
       "accounts and the date the file was written. Writes nothing.\n"},
      {Command::Export,
       "export",
       "FILE",
       1,
       {"--unencrypted"},
       true,
       "write every account unencrypted, for another authenticator",
       "  --format links|json|csv  setup links, or Bitwarden-compatible JSON or CSV\n"
       "  --unencrypted            required: the file holds every setup secret in the clear\n"
       "FILE must not exist yet. Accounts in the Trash are left out.\n"},
  }};
  return table;
}

const CommandSpec& commandSpec(Command command) {
  for (const auto& s : commands()) {
    if (s.command == command) return s;
  }
  throw std::logic_error("unknown command");
}

constexpr std::string_view kPassphraseHelp =
    "  --passphrase-fd N  read each passphrase as one line from descriptor N, in the order\n"
    "                     they would be asked for, instead of from the terminal\n"
    "  --help             this text\n";

int descriptor(std::string_view text) {
  int fd = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (ec != std::errc() || end != text.data() + text.size() || fd < 0) {
    throw UsageError("--passphrase-fd needs a descriptor number, not '" + std::string(text) + "'");
  }
  return fd;
}

}  // namespace

std::string commandName(Command command) {
  return "qiro-auth-cli " + std::string(commandSpec(command).name);
}

Arguments parseArguments(int argc, char** argv) {
  Arguments a;
  std::vector<std::string_view> words(argv + 1, argv + argc);
  std::size_t i = 0;
  if (i < words.size() && (words[i] == "--help" || words[i] == "-h")) {
    a.help = true;
    return a;
  }
  if (i == words.size()) throw UsageError("no command given");
  for (const auto& s : commands()) {
    if (s.name == words[i]) a.command = s.command;
  }
  if (!a.command) throw UsageError("unknown command '" + std::string(words[i]) + "'");
  ++i;
  if (*a.command == Command::Backup && i < words.size() && words[i] == "verify") {
    a.command = Command::BackupVerify;
    ++i;
  }
  const CommandSpec& s = commandSpec(*a.command);
  bool operandsOnly = false;
  for (; i < words.size(); ++i) {
    const std::string_view w = words[i];
    if (operandsOnly || !w.starts_with("-") || w == "-") {
      a.operands.emplace_back(w);
      continue;
    }
    if (w == "--") {
      operandsOnly = true;
    } else if (w == "--help" || w == "-h") {
      a.help = true;
    } else if (w == "--passphrase-fd" || w == "--format") {
      if (w == "--format" && !s.takesFormat) throw UsageError("unknown option '--format'");
      if (i + 1 == words.size()) throw UsageError(std::string(w) + " needs a value");
      const std::string_view value = words[++i];
      if (w == "--format") {
        a.format = std::string(value);
      } else {
        a.passphraseFd = descriptor(value);
      }
    } else if (w.starts_with("--passphrase-fd=")) {
      a.passphraseFd = descriptor(w.substr(16));
    } else if (w.starts_with("--format=") && s.takesFormat) {
      a.format = std::string(w.substr(9));
    } else {
      bool known = false;
      for (const auto flag : s.flags) known = known || flag == w;
      if (!known) throw UsageError("unknown option '" + std::string(w) + "'");
      a.flags.emplace(w);
    }
  }
  if (a.help) return a;
  if (a.operands.size() != s.operandCount) {
    throw UsageError(s.operandCount == 0
                         ? std::string(s.name) + " takes no operands"
                         : std::string(s.name) + " needs " + std::string(s.operands));
  }
  if (s.takesFormat && !a.format) throw UsageError("--format links|json|csv is required");
  return a;
}

std::string helpText(std::optional<Command> command) {
  std::string text;
  // Appends only: GCC 12 warns (wrongly) about chains of operator+ on strings.
  const auto add = [&text](std::initializer_list<std::string_view> parts) {
    for (const auto part : parts) text.append(part);
  };
  if (command) {
    const CommandSpec& s = commandSpec(*command);
    add({"Usage: qiro-auth-cli ", s.name});
    if (s.takesFormat) add({" --format links|json|csv"});
    for (const auto flag : s.flags) add({" [", flag, "]"});
    if (!s.operands.empty()) add({" ", s.operands});
    add({"\n", s.summary, ".\n\n", s.details, "\n", kPassphraseHelp});
    return text;
  }
  add(
      {"Usage: qiro-auth-cli COMMAND [OPTIONS]\n"
       "The terminal companion of Qiro Auth, on the same encrypted vault as the window.\n\n"
       "Commands:\n"});
  for (const auto& s : commands()) {
    const std::size_t start = text.size();
    add({"  ", s.name});
    if (!s.operands.empty()) add({" ", s.operands});
    text.resize(std::max<std::size_t>(text.size() + 2, start + 24), ' ');
    add({s.summary, "\n"});
  }
  text +=
      "\nEvery command takes --help and --passphrase-fd N. Passphrases are read from the\n"
      "terminal without echo, never from the command line or the environment.\n"
      "Exit status: 0 done, 1 refused (a wrong passphrase included), 2 wrong usage.\n";
  return text;
}

}  // namespace qiro::cli
