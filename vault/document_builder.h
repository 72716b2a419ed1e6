#pragma once
// A vault document read from the text reader's events, each field judged by its rule as it
// arrives. Only the document being built, the names of unknown fields and a bounded list of
// failed checks are kept: a long list in a hostile document costs its reading, not its copy.
// Unknown fields are listed once each, in byte order.
#include <memory>
#include <string_view>

#include "vault/document.h"

namespace qiro {

class DocumentBuilder {
 public:
  DocumentBuilder();
  ~DocumentBuilder();
  DocumentBuilder(const DocumentBuilder&) = delete;
  DocumentBuilder& operator=(const DocumentBuilder&) = delete;

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void text(std::string_view value);
  void number(double value);
  void boolean(bool value);
  void null();

  // After the last event: what was read. Throws ValidationError listing every failed check
  // ("Duplicate account IDs" alone, once everything else passed).
  [[nodiscard]] VaultDocument document();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace qiro
