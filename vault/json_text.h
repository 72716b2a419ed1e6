#pragma once
// A vault's JSON text read as it goes and handed to a DocumentBuilder event by event, so no
// tree of the document is ever built. It accepts exactly the texts nlohmann's strict parser
// accepts (UTF-8 checked inside strings, one leading byte-order mark skipped, a NUL byte after
// the value taken for the end of the text) and checks the
// bounds of parseBoundedJson at the same points: the 65th open bracket, and the item past
// the bound of the top-level "entries" lists.
#include <string_view>

#include "base/json_input.h"
#include "vault/document_builder.h"

namespace qiro {

struct JsonTextError {
  enum class Fault { Syntax, TooDeep, TooLong } fault;
};

// Throws JsonTextError at the first fault; whatever the builder was given is then void.
void readJsonText(std::string_view text, DocumentBuilder& builder, const JsonListBound& list);

}  // namespace qiro
