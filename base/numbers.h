#pragma once
#include <cstdint>

namespace qiro {

// The largest whole number a script's number holds exactly (2^53 − 1). Counts, counters and
// positions are read as a script reads JSON and links, so none may go past it.
inline constexpr std::uint64_t kMaxWhole = (std::uint64_t{1} << 53) - 1;

}  // namespace qiro
