#include "lib/leftovers.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qiro::host {

void removeSandboxLeftovers() noexcept {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(g_get_user_runtime_dir()) / ".flatpak";
  const std::string mine = "webkit-" + std::to_string(getpid()) + "-";
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(mine) && entry.is_directory(ec) && !entry.is_symlink(ec)) {
      fs::remove_all(entry.path(), ec);
    }
  }
  if (!ec && fs::is_empty(folder, ec)) fs::remove(folder, ec);
}

}  // namespace qiro::host
