#pragma once
// The commands. Each prints its result on the output and its messages on the error output,
// and throws UserError for a refusal (exit status 1).
#include <filesystem>
#include <string>

#include "cli/arguments.h"
#include "cli/passphrase.h"

namespace qiro::cli {

void runCreate(const Arguments& args, Passphrases& passphrases);
void runList(const Arguments& args, Passphrases& passphrases);
void runCode(const Arguments& args, Passphrases& passphrases);
void runImport(const Arguments& args, Passphrases& passphrases);
void runBackup(const Arguments& args, Passphrases& passphrases);
void runBackupVerify(const Arguments& args, Passphrases& passphrases);
void runExport(const Arguments& args, Passphrases& passphrases);

// A file given on the command line could not be written or read: the message names it.
[[noreturn]] void failOnFile(const std::string& what, const std::filesystem::path& file, int error);

}  // namespace qiro::cli
