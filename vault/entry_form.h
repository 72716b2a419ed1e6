#pragma once
// The entry editor's save rules: from the form's fields and the texts the user typed to a
// complete entry.
#include <string>
#include <string_view>
#include <vector>

#include "vault/document.h"

namespace qiro {

inline constexpr const char* kNameRequired = "Enter a service or account name";

// The tags of the form's text: split at every comma, each piece trimmed, empty pieces
// dropped, in order.
[[nodiscard]] std::vector<std::string> splitTags(std::string_view text);

struct EntryForm {
  PartialEntry fields;  // names, type, algorithm, digits, period, counter, note, favorite, alias
  std::string_view secretText;
  std::string_view tagsText;
  bool counterChanged = false;  // the user changed it in the form
  bool favoriteChanged = false;
};

// The entry the form describes. `stored`: the entry being edited, whose id, creation time,
// Trash state, order and use counts are kept (a form opened earlier must not undo a change
// made meanwhile), and whose counter and bookmark are kept unless the user changed them; null
// when adding (a fresh id and creation time). Throws UserError: the setup key's message,
// makeEntry's validation, kNameRequired.
[[nodiscard]] Entry entryFromForm(const EntryForm& form, const Entry* stored);

}  // namespace qiro
