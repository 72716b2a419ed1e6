#pragma once
// The plaintext export as the settings panel runs it: build the export from the unlocked
// vault and write it to the download folder as "qiro-auth-UNENCRYPTED.<ext>".
#include <chrono>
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

// "qiro-auth-aegis-YYYY-MM-DD.json", the date in UTC.
[[nodiscard]] std::string aegisExportFileName(std::chrono::system_clock::time_point now);

// The committed vault as an encrypted Aegis vault (transfer/export/aegis_vault.h) under
// `password`, written to the download folder. Throws UserError: the passphrase rule, "Vault
// is locked", kDownloadFailed. The file's text is wiped from memory once written.
Download exportAegisVault(const VaultSession& session, std::string_view password,
                          const std::filesystem::path& downloadDir);

}  // namespace qiro
