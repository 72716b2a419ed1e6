#pragma once
// JSON trees that may hold a passphrase or a setup secret. In a WipingOrderedJson every text
// (keys included) and every node are wiped when their memory is given back, also when a
// buffer grows; dumpWiping writes any tree into wiping memory. wipeJson clears an ordinary
// tree that held secrets (a message the host received, say) before it is freed.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_write.h"
#include "base/secure.h"

namespace qiro {

// Members kept in their order of insertion (files we write).
using WipingOrderedJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, WipingString, bool, std::int64_t,
                         std::uint64_t, double, WipingAllocator>;

// A number that is no integer as nlohmann's dump() writes it (numbers are never secret).
void appendJsonFloat(WipingString& out, double value);

namespace secure_json_detail {

template <class J>
void write(const J& value, WipingString& out) {
  switch (value.type()) {
    case J::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, {it.key().data(), it.key().size()});
        out += ':';
        write(it.value(), out);
      }
      out += '}';
      return;
    }
    case J::value_t::array: {
      out += '[';
      bool first = true;
      for (const J& item : value) {
        if (!first) out += ',';
        first = false;
        write(item, out);
      }
      out += ']';
      return;
    }
    case J::value_t::string: {
      const auto& text = value.template get_ref<const typename J::string_t&>();
      appendJsonString(out, {text.data(), text.size()});
      return;
    }
    case J::value_t::boolean:
      out += value.template get<bool>() ? "true" : "false";
      return;
    case J::value_t::number_integer:
      out += std::to_string(value.template get<std::int64_t>());
      return;
    case J::value_t::number_unsigned:
      out += std::to_string(value.template get<std::uint64_t>());
      return;
    case J::value_t::number_float:
      appendJsonFloat(out, value.template get<double>());
      return;
    case J::value_t::binary:
      throw std::invalid_argument("binary values are not written as JSON");
    case J::value_t::discarded:
      out += "<discarded>";
      return;
    case J::value_t::null:
      out += "null";
      return;
  }
}

}  // namespace secure_json_detail

// The JSON text of a tree that holds a secret, as compact dump() writes it, in wiping memory:
// the text as it grows and every text escaped on the way (nlohmann's own writer escapes
// through a buffer of its own, which would keep the last texts written after the call).
template <class J>
[[nodiscard]] WipingString dumpWiping(const J& value) {
  WipingString text;
  secure_json_detail::write(value, text);
  return text;
}

// Overwrites every text of the tree, keys included, and leaves the value null. Walks the
// tree without recursion.
// NOLINTBEGIN(bugprone-exception-escape): only the walk list's std::bad_alloc, ending the program.
void wipeJson(nlohmann::json& value) noexcept;
void wipeJson(nlohmann::ordered_json& value) noexcept;
// NOLINTEND(bugprone-exception-escape)

}  // namespace qiro
