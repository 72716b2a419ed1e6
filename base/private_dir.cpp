#include "base/private_dir.h"

#include <sys/stat.h>

#include <cerrno>

namespace qiro {

bool makePrivateDir(const std::filesystem::path& dir) noexcept {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT || !dir.has_parent_path() || dir.parent_path() == dir) return false;
  if (!makePrivateDir(dir.parent_path())) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace qiro
