#pragma once
// Keeps the process's memory (the key, the decrypted vault) out of core dumps and away from
// other processes of the same user: no core file, and no ptrace attach or /proc/<pid>/mem
// read by anything but root. For the shipped program; a test build keeps dumps for debugging
// and for the memory-after-lock scan.
namespace qiro::host {

// Sets PR_SET_DUMPABLE to 0 and RLIMIT_CORE to 0 (soft and hard). True when both took.
bool refuseCoreDumps() noexcept;

}  // namespace qiro::host
