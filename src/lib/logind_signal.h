#pragma once
// Which signals of the login manager (logind, on the system bus) lock the vault: the desktop
// session locking, and the machine about to sleep.
#include <optional>
#include <string_view>

namespace qiro::host {

inline constexpr std::string_view kLogindName = "org.freedesktop.login1";
inline constexpr std::string_view kLogindPath = "/org/freedesktop/login1";
inline constexpr std::string_view kLogindManager = "org.freedesktop.login1.Manager";
inline constexpr std::string_view kLogindSession = "org.freedesktop.login1.Session";

struct LogindSignal {
  std::string_view interface;
  std::string_view member;
  std::string_view path;
  std::optional<bool> flag;  // the one boolean argument, where the signal has one
};

// True when the signal asks this program to lock. `own_session` is the object path of the
// session the program runs in, or empty when logind did not say: then a lock of any session
// counts (locking is the side to err on).
[[nodiscard]] bool locksVault(const LogindSignal& signal, std::string_view own_session);

}  // namespace qiro::host
