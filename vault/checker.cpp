/*
 * Turns failed checks into one exception whose text shows the first of them and counts the rest.
 */
#include "vault/checker.h"

#include <algorithm>

namespace qiro {
namespace {

constexpr std::size_t kMaxShownIssues = 20;

std::string joinIssues(const std::vector<ValidationIssue>& issues, std::size_t total) {
  std::string text;
  const std::size_t shown = std::min(issues.size(), kMaxShownIssues);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += '\n';
    text += issues[i].message;
  }
  // A caller that gives no total passes 0, raised here to the kept number. With 100 kept and 250
  // counted, 20 are shown and the tail says 230.
  total = std::max(total, issues.size());
  if (total > shown) {
    text += "\n\u2026 and " + std::to_string(total - shown) + " more problems";
  }
  return text;
}

}  // namespace

// The base is initialised first, so the text is built before the issues are moved.
ValidationError::ValidationError(std::vector<ValidationIssue> issues, std::size_t total)
    : UserError(joinIssues(issues, total)), issues_(std::move(issues)) {}

void raiseOne(std::string path, std::string message) {
  throw ValidationError(std::vector<ValidationIssue>{{std::move(path), std::move(message)}});
}

}  // namespace qiro
