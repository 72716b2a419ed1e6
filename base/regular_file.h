#pragma once
// Reading a file the user named (a backup, an export to import). The name may point at a
// FIFO, which would block, or a device, which may never end: only a regular file is read,
// through the descriptor that was checked, and never more than one byte past the limit.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace qiro {

class FileReadError : public std::runtime_error {
 public:
  enum class Kind { CannotOpen, NotRegular, TooLarge, CannotRead };
  FileReadError(Kind kind, int error);
  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] int error() const noexcept { return error_; }  // errno, 0 when none

 private:
  Kind kind_;
  int error_;
};

// The file's bytes, at most `limit` of them; a file that is (or grows) larger is TooLarge.
[[nodiscard]] std::string readRegularFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace qiro
