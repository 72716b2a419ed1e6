#pragma once
// Stratum's (formerly Authenticator Pro's) plain backup, `.authpro`: {"Authenticators": [...]}
// as its wiki's "Backup format" page describes it.
#include <cstddef>

#include "transfer/export_record.h"
#include "vault/document.h"

namespace qiro::stratum {

// One element of "Authenticators". Type 1 HOTP, 2 TOTP, 4 Steam (3 Mobile-OTP and 5 Yandex
// are refused as unsupported token types); Algorithm 0 SHA-1, 1 SHA-256, 2 SHA-512.
[[nodiscard]] Entry readAuthenticator(std::size_t position, const ExportRecord& record);

}  // namespace qiro::stratum
