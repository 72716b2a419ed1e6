#pragma once
// FreeOTP+'s JSON backup: {"tokenOrder": [...], "tokens": [...]}, each token the JSON object
// FreeOTP keeps for an account (algo, counter, digits, issuerExt, label, period, secret as a
// list of signed bytes, type), as the public write-up on FreeOTP's token records shows it.
#include <cstddef>

#include "transfer/export_record.h"
#include "vault/document.h"

namespace qiro::freeotp {

[[nodiscard]] Entry readToken(std::size_t position, const ExportRecord& record);

}  // namespace qiro::freeotp
