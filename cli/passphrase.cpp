#include "cli/passphrase.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "base/user_error.h"

namespace qiro::cli {
namespace {

// Longer lines cannot be a passphrase (1024 UTF-16 code units at most); the rest of such a
// line is read and dropped, so the next prompt gets the next line.
constexpr std::size_t kMaxLineBytes = 8192;

// One line, byte by byte so that nothing past it is consumed from a shared descriptor.
// False at the end of input before any byte; -1 with errno when the descriptor fails.
int readLine(int fd, WipingString& line) {
  bool any = false;
  char c = 0;
  while (true) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLineBytes) line.push_back(c);
  }
  secureWipe(&c, sizeof c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any ? 1 : 0;
}

// The terminal's settings while echo is off, restored on every way out, Ctrl+C included.
int echoFd = -1;
termios savedTermios{};
volatile std::sig_atomic_t echoOff = 0;

void restoreEcho() {
  if (echoOff != 0) {
    ::tcsetattr(echoFd, TCSAFLUSH, &savedTermios);
    echoOff = 0;
  }
}

void onSignal(int sig) {
  restoreEcho();
  (void)!::write(echoFd, "\n", 1);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

WipingString Passphrases::ask(std::string_view prompt) {
  WipingString line;
  if (fd_) {
    const int got = readLine(*fd_, line);
    if (got < 0) {
      const int error = errno;
      throw UserError("Cannot read passphrases from descriptor " + std::to_string(*fd_) + ": " +
                      std::strerror(error));
    }
    if (got == 0) {
      throw UserError("No passphrase left to read on descriptor " + std::to_string(*fd_));
    }
    return line;
  }
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) {
    throw UserError("No terminal to ask for the passphrase. Use --passphrase-fd N.");
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{tty};
  termios quiet{};
  if (::tcgetattr(tty, &savedTermios) == 0) {
    quiet = savedTermios;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoFd = tty;
    auto oldInt = std::signal(SIGINT, onSignal);
    auto oldTerm = std::signal(SIGTERM, onSignal);
    auto oldHup = std::signal(SIGHUP, onSignal);
    // Echo goes off before the prompt shows: what is typed after it is never flushed.
    echoOff = ::tcsetattr(tty, TCSAFLUSH, &quiet) == 0 ? 1 : 0;
    writeAll(tty, prompt);
    const bool got = readLine(tty, line) > 0;
    restoreEcho();
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGHUP, oldHup);
    if (!got) writeAll(tty, "\n");
    if (!got) throw UserError("No passphrase entered");
    return line;
  }
  writeAll(tty, prompt);
  if (readLine(tty, line) <= 0) throw UserError("No passphrase entered");
  return line;
}

}  // namespace qiro::cli
