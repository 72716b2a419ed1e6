#include "probe/command_hold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lib/test_hooks.h"

namespace qiro::host {

namespace {

std::string holdFolder;

void holdBefore(std::string_view command) {
  const std::string fifo = holdFolder + "/" + std::string(command);
  struct stat st {};
  if (::lstat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::unlink(fifo.c_str());
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    break;  // the test closed its end
  }
  ::close(fd);
}

}  // namespace

void holdCommandsAt(const char* folder, TestHooks& hooks) {
  holdFolder = folder;
  hooks.beforeCommand = holdBefore;
}

}  // namespace qiro::host
