#pragma once
// Two JSON trees equal down to the kind of every number, which nlohmann's own == does not
// tell apart (1 unsigned, 1 signed, 1.0).
#include <nlohmann/json.hpp>

namespace qiro::test {

inline bool sameTree(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_structured()) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (a.is_object() && ia.key() != ib.key()) return false;
      if (!sameTree(*ia, *ib)) return false;
    }
    return true;
  }
  // The dump tells -0.0 from 0.0 and keeps every digit of a double.
  return a.dump() == b.dump();
}

}  // namespace qiro::test
