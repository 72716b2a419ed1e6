#pragma once
// One record of a JSON export, built from the parser's events as the record reader reads it.
// Only the record's own members, those of its code object ("info", "otp", "login"), the
// items of its tags and of a key given as a list of bytes ("secret") are kept; any other list or object stands empty in the tree, since only
// its kind is ever looked at. A tag list keeps the items an entry may hold and one more,
// enough for the entry's own count check to refuse it; of the items past those, only the
// first that an entry would refuse are kept, and the rest of them counted, so that the
// refusal names them as the whole list would.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/secure_json.h"
#include "vault/document.h"

namespace qiro {

// The tags of a record past those kept in its tree.
struct TagOverflow {
  // Those an entry refuses: the first of them, each with its place in the whole list.
  std::vector<std::pair<std::size_t, WipingJson>> refused;
  std::size_t refusedCount = 0;  // all of them
};

class RecordBuilder {
 public:
  using J = WipingJson;

  RecordBuilder(J& record, bool exceptions) : dom_(record, exceptions) {}

  bool null() { return value([&] { return dom_.null(); }, [] { return J(); }); }
  bool boolean(bool v) {
    return value([&] { return dom_.boolean(v); }, [v] { return J(v); });
  }
  bool number_integer(J::number_integer_t v) {
    return value([&] { return dom_.number_integer(v); }, [v] { return J(v); });
  }
  bool number_unsigned(J::number_unsigned_t v) {
    return value([&] { return dom_.number_unsigned(v); }, [v] { return J(v); });
  }
  template <class Text>
  bool number_float(J::number_float_t v, const Text& text) {
    return value([&] { return dom_.number_float(v, text); }, [v] { return J(v); });
  }
  bool string(J::string_t& v);
  bool binary(J::binary_t& v) {
    return value([&] { return dom_.binary(v); }, [] { return J(); });
  }
  bool key(J::string_t& name);
  bool start_object(std::size_t size) { return start(J::value_t::object, size); }
  bool start_array(std::size_t size) { return start(J::value_t::array, size); }
  bool end_object() { return end(true); }
  bool end_array() { return end(false); }

  // The tags of the record's (last) tag list that are not in its tree.
  [[nodiscard]] const TagOverflow& tagOverflow() const { return overflow_; }

 private:
  // A value inside the record: built, or, past the kept tags, kept aside as a refused tag.
  template <class Build, class Make>
  bool value(Build build, Make make) {
    if (skipped_ > 0) return true;
    if (!atTagPastKept()) return build();
    refuseTag(make());
    return true;
  }
  bool atTagPastKept();
  void refuseTag(J item);
  bool start(J::value_t type, std::size_t size);
  bool end(bool object);

  nlohmann::detail::json_sax_dom_parser<J> dom_;
  std::size_t depth_ = 0;    // lists and objects open inside the record
  std::size_t skipped_ = 0;  // of those, open inside one whose items are not kept
  bool skippedInTree_ = false;  // the outermost of those stands (empty) in the tree
  bool codeObjectKey_ = false;  // the record's member just named holds its code fields
  bool tagsKey_ = false;
  bool secretListKey_ = false;
  bool inTags_ = false;
  std::size_t tags_ = 0;  // items of the open tag list so far
  TagOverflow overflow_;
};

// makeEntry of a record's fields whose tags were cut short by RecordBuilder: the refused
// tags kept aside follow those in `partial`, and the message names each by its place in
// the whole list and counts those not kept.
[[nodiscard]] Entry makeEntryWithTags(nlohmann::json& partial, const TagOverflow& overflow);

}  // namespace qiro
