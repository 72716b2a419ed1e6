#pragma once
// The failed checks of one validation run, in the order they are found. A hostile document
// can fail every check of every entry, so past a fixed number they are only counted.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vault/document.h"

namespace qiro {

inline constexpr std::size_t kMaxKeptIssues = 100;

class Checker {
 public:
  void fail(const std::string& path, std::string message) {
    ++count_;
    if (issues_.size() < kMaxKeptIssues) issues_.push_back({path, std::move(message)});
  }
  // Generic checks: "<field> must …".
  void must(const std::string& path, std::string_view rest) {
    fail(path, (path.empty() ? std::string("The value") : path) + " " + std::string(rest));
  }
  // Own messages of this module, written as they are, after the path.
  void own(const std::string& path, std::string_view message) {
    fail(path, path.empty() ? std::string(message) : path + ": " + std::string(message));
  }
  // Failed checks that were found but are not worth keeping (only their number shows).
  void countOnly(std::size_t failed) { count_ += failed; }
  // Appends another run's checks, as if they had been found here.
  void absorb(Checker&& other) {
    for (auto& issue : other.issues_) fail(issue.path, std::move(issue.message));
    count_ += other.count_ - other.issues_.size();
    other = Checker();
  }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] std::size_t count() const { return count_; }
  [[nodiscard]] bool keepsMore() const { return issues_.size() < kMaxKeptIssues; }
  [[noreturn]] void raise() { throw ValidationError(std::move(issues_), count_); }

 private:
  std::vector<ValidationIssue> issues_;
  std::size_t count_ = 0;
};

// A refusal of one check alone.
[[noreturn]] void raiseOne(std::string path, std::string message);

}  // namespace qiro
