// qiro-auth-cli: the terminal companion of Qiro Auth, on the same vault, store and rules.
// Exit status: 0 done, 1 refused (a wrong passphrase included), 2 wrong usage.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <iostream>
#include <thread>

#include "base/user_error.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/passphrase.h"
#include "cli/terminal_text.h"
#include "transfer/import_text.h"
#include "vault/session.h"

namespace {

using qiro::cli::Command;

// Messages of a failure without one of its own, by command.
const char* fallback(Command command) {
  switch (command) {
    case Command::Create:
      return qiro::session_messages::kCouldNotCreate;
    case Command::Import:
      return qiro::import_messages::kCouldNotImport;
    case Command::Backup:
    case Command::Export:
      return qiro::session_messages::kCouldNotExport;
    default:
      return "Could not read the vault";
  }
}

// OpenSSL reads its configuration and finds its algorithms on first use, after the key
// derivation (which does not use it): done on a second core meanwhile, a command that unlocks
// does not wait for it. Harmless when nothing uses OpenSSL.
void prepareCrypto() {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
  EVP_MAC_free(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
}

int run(int argc, char** argv) {
  using namespace qiro::cli;
  Arguments args;
  try {
    args = parseArguments(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "qiro-auth-cli: " << shown(e.what()) << "\nTry 'qiro-auth-cli --help'.\n";
    return 2;
  }
  if (args.help || !args.command) {
    std::cout << helpText(args.command);
    return 0;
  }
  std::jthread crypto(prepareCrypto);
  Passphrases passphrases(args.passphraseFd);
  try {
    switch (*args.command) {
      case Command::Create:
        runCreate(args, passphrases);
        break;
      case Command::List:
        runList(args, passphrases);
        break;
      case Command::Code:
        runCode(args, passphrases);
        break;
      case Command::Import:
        runImport(args, passphrases);
        break;
      case Command::Backup:
        runBackup(args, passphrases);
        break;
      case Command::BackupVerify:
        runBackupVerify(args, passphrases);
        break;
      case Command::Export:
        runExport(args, passphrases);
        break;
    }
    return 0;
  } catch (const UsageError& e) {
    std::cerr << "qiro-auth-cli: " << shown(e.what()) << "\nTry '" << commandName(*args.command)
              << " --help'.\n";
    return 2;
  } catch (const qiro::UserError& e) {
    std::cerr << shown(e.what(), true) << "\n";
  } catch (const std::exception&) {
    std::cerr << fallback(*args.command) << "\n";
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
