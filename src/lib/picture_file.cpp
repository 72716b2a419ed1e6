#include "lib/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "qr/decode.h"

namespace qiro::host {

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

SecureBytes takePictureFile(const std::filesystem::path& path,
                            std::chrono::system_clock::time_point asked) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) throw std::runtime_error("the picture file cannot be opened");
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw std::runtime_error("the picture is not a regular file");
  // Removed whatever its content: it was made for this request alone. File times may be
  // coarser than the clock, hence the second of slack.
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  if (written >= asked - std::chrono::seconds(1)) ::unlink(path.c_str());

  const std::size_t limit = kMaxImageFileBytes + 1;
  SecureBytes bytes;
  bytes.reserve(std::min<std::size_t>(limit, static_cast<std::size_t>(info.st_size) + 1));
  std::uint8_t chunk[64 * 1024];
  while (bytes.size() < limit) {
    const std::size_t want = std::min(sizeof chunk, limit - bytes.size());
    const ssize_t got = ::read(file.fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      secureWipe(chunk, sizeof chunk);
      throw std::runtime_error("the picture file cannot be read");
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  secureWipe(chunk, sizeof chunk);
  return bytes;
}

}  // namespace qiro::host
