#include "lib/logind_signal.h"

namespace qiro::host {

bool locksVault(const LogindSignal& signal, std::string_view own_session) {
  if (signal.interface == kLogindManager) {
    // PrepareForSleep(false) is the wake-up.
    return signal.member == "PrepareForSleep" && signal.path == kLogindPath && signal.flag == true;
  }
  if (signal.interface == kLogindSession) {
    return signal.member == "Lock" && (own_session.empty() || signal.path == own_session);
  }
  return false;
}

}  // namespace qiro::host
