#include "base/former_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace qiro {

bool moveFormerFolder(const std::filesystem::path& parent, std::string_view former,
                      std::string_view current) {
  if (parent.empty() || former.empty() || current.empty() || former == current) return false;
  const std::filesystem::path from = parent / former;
  const std::filesystem::path to = parent / current;
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Refuses an existing target itself, so a second copy starting at the same moment cannot
  // have its fresh folder replaced.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace qiro
