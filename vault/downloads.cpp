#include "vault/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "base/private_folder.h"
#include "base/user_error.h"

namespace qiro {
namespace {

std::string numbered(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const auto dot = name.rfind('.');
  const auto split = (dot == std::string_view::npos || dot == 0) ? name.size() : dot;
  return std::string(name.substr(0, split)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(split));
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::fsync(fd) == 0;
}

}  // namespace

Download writeDownload(const std::filesystem::path& dir, std::string_view suggestedName,
                       std::string_view bytes) {
  if (suggestedName.empty() || suggestedName == "." || suggestedName == ".." ||
      suggestedName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
      dir.empty()) {
    throw UserError(kDownloadFailed);
  }
  if (!makePrivateFolder(dir)) throw UserError(kDownloadFailed);
  for (unsigned n = 0; n < 10000; ++n) {
    Download result;
    result.name = numbered(suggestedName, n);
    result.path = dir / result.name;
    try {
      if (!writeNewFile(result.path, bytes)) continue;
    } catch (const std::system_error&) {
      throw UserError(kDownloadFailed);
    }
    return result;
  }
  throw UserError(kDownloadFailed);
}

bool writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::system_error(errno, std::generic_category(), "cannot create file");
  }
  const bool ok = writeAll(fd, bytes);
  const int error = errno;
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    throw std::system_error(ok ? EIO : error, std::generic_category(), "cannot write file");
  }
  return true;
}

std::string utcDate(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  return date;
}

std::string backupFileName(std::chrono::system_clock::time_point now) {
  return "qiro-auth-" + utcDate(now) + ".norvo";
}

std::string safetyCopyFileName(std::chrono::system_clock::time_point now) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return "qiro-auth-before-restore-" + std::to_string(ms) + ".norvo";
}

}  // namespace qiro
