#include "transfer/export_record.h"

#include <string>

#include "vault/field_rules.h"

namespace qiro {
namespace {

// One more than an entry holds: the entry's own check then refuses the count.
constexpr std::size_t kKeptTags = kMaxTags + 1;
// A refusal shows its first 20 problems, and the count of the tags is one of them.
constexpr std::size_t kRefusedTagsKept = 20;

std::string tagPath(std::size_t index) { return "tags[" + std::to_string(index) + "]"; }

}  // namespace

bool RecordBuilder::string(J::string_t& v) {
  if (skipped_ > 0) return true;
  if (!atTagPastKept()) return dom_.string(v);
  if (judgeText(tagRule(), std::string_view(v.data(), v.size())) != Verdict::Ok) refuseTag(J(v));
  return true;
}

bool RecordBuilder::key(J::string_t& name) {
  if (skipped_ > 0) return true;
  if (depth_ == 1) {
    const std::string_view k(name.data(), name.size());
    codeObjectKey_ = k == "info" || k == "otp" || k == "login";
    tagsKey_ = k == "tags";
    // FreeOTP keeps the key itself as a list of bytes.
    secretListKey_ = k == "secret";
    // This value replaces any earlier tags.
    if (tagsKey_) overflow_ = {};
  }
  return dom_.key(name);
}

bool RecordBuilder::atTagPastKept() {
  if (!inTags_ || depth_ != 2) return false;
  return tags_++ >= kKeptTags;
}

void RecordBuilder::refuseTag(J item) {
  if (overflow_.refused.size() < kRefusedTagsKept) {
    overflow_.refused.emplace_back(tags_ - 1, std::move(item));
  }
  ++overflow_.refusedCount;
}

bool RecordBuilder::start(J::value_t type, std::size_t size) {
  if (skipped_ > 0) {
    ++skipped_;
    return true;
  }
  const bool object = type == J::value_t::object;
  const std::size_t at = depth_;  // 0: the record itself, 1: one of its members
  bool keepItems = false;
  bool inTree = true;
  if (at == 0) {
    keepItems = object;
  } else if (at == 1 && object && codeObjectKey_) {
    keepItems = true;
  } else if (at == 1 && !object && secretListKey_) {
    keepItems = true;
  } else if (at == 1 && !object && tagsKey_) {
    keepItems = true;
    inTags_ = true;
    tags_ = 0;
    overflow_ = {};
  } else if (at == 2 && inTags_ && atTagPastKept()) {
    inTree = false;
    refuseTag(object ? J::object() : J::array());
  }
  ++depth_;
  if (!keepItems) {
    skipped_ = 1;
    skippedInTree_ = inTree;
    if (!inTree) return true;
  }
  return object ? dom_.start_object(size) : dom_.start_array(size);
}

bool RecordBuilder::end(bool object) {
  if (skipped_ > 1) {
    --skipped_;
    return true;
  }
  --depth_;
  if (skipped_ == 1) {
    skipped_ = 0;
    if (!skippedInTree_) return true;
  } else if (depth_ == 1) {
    inTags_ = false;
  }
  return object ? dom_.end_object() : dom_.end_array();
}

Entry makeEntryWithTags(nlohmann::json& partial, const TagOverflow& overflow) {
  if (overflow.refused.empty()) return makeEntry(partial);
  nlohmann::json& tags = partial["tags"];
  const std::size_t kept = tags.size();
  for (const auto& [index, item] : overflow.refused) tags.push_back(nlohmann::json(item));
  try {
    return makeEntry(partial);
  } catch (const ValidationError& e) {
    // The count of tags makes sure of a refusal; the tags set aside are named by their
    // places in the whole list.
    std::vector<ValidationIssue> issues = e.issues();
    for (ValidationIssue& issue : issues) {
      for (std::size_t i = 0; i < overflow.refused.size(); ++i) {
        const std::string shown = tagPath(kept + i);
        if (issue.path != shown) continue;
        const std::string real = tagPath(overflow.refused[i].first);
        if (issue.message.starts_with(shown)) issue.message.replace(0, shown.size(), real);
        issue.path = real;
        break;
      }
    }
    const std::size_t total = issues.size() + overflow.refusedCount - overflow.refused.size();
    throw ValidationError(std::move(issues), total);
  }
}

}  // namespace qiro
