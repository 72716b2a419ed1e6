#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qiro {

FileReadError::FileReadError(Kind kind, int error)
    : std::runtime_error(error != 0 ? std::strerror(error) : "unreadable file"),
      kind_(kind),
      error_(error) {}

std::string readRegularFile(const std::filesystem::path& file, std::size_t limit) {
  using Kind = FileReadError::Kind;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw FileReadError(Kind::CannotOpen, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileReadError(Kind::CannotRead, errno);
  if (!S_ISREG(st.st_mode)) throw FileReadError(Kind::NotRegular, 0);
  if (static_cast<std::uintmax_t>(st.st_size) > limit) throw FileReadError(Kind::TooLarge, 0);
  // The file may grow after fstat: the limit holds for what is read, not what was seen.
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t size = 0;
  while (true) {
    if (size == text.size()) {
      if (size > limit) throw FileReadError(Kind::TooLarge, 0);
      text.resize(std::min(limit + 1, size + 65536));
    }
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileReadError(Kind::CannotRead, errno);
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > limit) throw FileReadError(Kind::TooLarge, 0);
  text.resize(size);
  return text;
}

}  // namespace qiro
