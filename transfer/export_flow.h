#pragma once
// The plaintext export as the settings panel runs it: build the export from the unlocked
// vault and write it to the download folder as "qiro-auth-UNENCRYPTED.<ext>".
#include <filesystem>
#include <optional>
#include <string>

#include "transfer/plaintext_export.h"
#include "vault/downloads.h"
#include "vault/session.h"

namespace qiro {

inline constexpr const char* kPlaintextExportNotice =
    "Plaintext export downloaded. It contains your setup secrets.";

// "qiro-auth-UNENCRYPTED." + "txt", "json" or "csv".
[[nodiscard]] std::string plaintextExportFileName(PlaintextFormat format);

// Does nothing (none) unless the user ticked "I understand this file is unencrypted". It
// neither waits for queued saves nor marks the session busy: it exports the committed
// document. Throws UserError: "Vault is locked", kDownloadFailed, or a link that cannot be
// built. The export text is wiped from memory once written.
std::optional<Download> exportPlaintext(const VaultSession& session, PlaintextFormat format,
                                        bool confirmed, const std::filesystem::path& downloadDir);

}  // namespace qiro
