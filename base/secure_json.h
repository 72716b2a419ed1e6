#pragma once
// JSON trees that may hold a passphrase or a setup secret. In a WipingJson every text (keys
// included), every node and the parser's scratch text are wiped when their memory is given
// back, also when a buffer grows; dump() gives a WipingString. wipeJson clears an ordinary
// tree that held secrets (a message the host received, say) before it is freed.
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/secure.h"

namespace qiro {

using WipingJson = nlohmann::basic_json<std::map, std::vector, WipingString, bool, std::int64_t,
                                        std::uint64_t, double, WipingAllocator>;
// The same keeping members in their order of insertion (files we write).
using WipingOrderedJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, WipingString, bool, std::int64_t,
                         std::uint64_t, double, WipingAllocator>;

// A copy of a WipingJson text as an ordinary string (for fields that are wiped by their
// owner, such as an entry's secret).
[[nodiscard]] inline std::string plainText(const WipingString& text) {
  return {text.data(), text.size()};
}

// The JSON text of a tree that holds a secret, in wiping memory: the text as it grows, and
// nlohmann's writer, which escapes each text through a buffer of its own (on the caller's
// stack that buffer would keep the last texts written after the call).
template <class J>
[[nodiscard]] WipingString dumpWiping(const J& value) {
  using Writer = nlohmann::detail::serializer<J>;
  struct Free {
    void operator()(Writer* writer) const noexcept {
      writer->~Writer();
      WipingAllocator<Writer>{}.deallocate(writer, 1);
    }
  };
  WipingString text;
  Writer* place = WipingAllocator<Writer>{}.allocate(1);
  const std::unique_ptr<Writer, Free> writer(
      new (place) Writer(nlohmann::detail::output_adapter<char, WipingString>(text), ' '));
  writer->dump(value, false, false, 0);
  return text;
}

// Overwrites every text of the tree, keys included, and leaves the value null. Walks the
// tree without recursion.
void wipeJson(nlohmann::json& value) noexcept;
void wipeJson(nlohmann::ordered_json& value) noexcept;

}  // namespace qiro
