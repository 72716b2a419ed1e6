#include "base/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qiro {
namespace {

// Opened without following a link, then checked and changed through the descriptor: the
// folder checked is the folder changed.
bool tightenOwnFolder(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 0700) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool makePrivateFolder(const std::filesystem::path& dir, ExistingFolder existing) {
  if (dir.empty()) return false;
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
      // Missing parents are new, so they are made private whatever the rule for `dir`.
      if (!makePrivateFolder(dir.parent_path(), ExistingFolder::keep)) return false;
      if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return existing == ExistingFolder::keep || tightenOwnFolder(dir);
}

}  // namespace qiro
