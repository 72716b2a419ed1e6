#include "lib/dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace qiro::host {

bool refuseCoreDumps() noexcept {
  const rlimit none{0, 0};
  const bool core = ::setrlimit(RLIMIT_CORE, &none) == 0;
  const bool dumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return core && dumpable;
}

}  // namespace qiro::host
