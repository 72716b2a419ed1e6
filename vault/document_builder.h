#pragma once
// A vault document, or one entry, read from a stream of JSON events (a tree walked, or text
// as it is read), each field judged by its rule as it arrives. Only the document being
// built, the names of unknown fields and a bounded list of failed checks are kept: a long
// list in a hostile document costs its reading, not its copy.
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "vault/document.h"

namespace qiro {

class DocumentBuilder {
 public:
  enum class Root { Document, Entry };
  // `sortUnknown`: unknown fields are listed once each in byte order, as a tree keyed by
  // name holds them (for text); otherwise in the order they come (a tree's own order).
  DocumentBuilder(Root root, bool sortUnknown);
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

  // After the last event: what was read. Throw ValidationError listing every failed check
  // ("Duplicate account IDs" alone, once everything else passed).
  [[nodiscard]] VaultDocument document();
  [[nodiscard]] Entry entry();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Walks a tree as events, without recursion (one entry, for makeEntry of a JSON object).
void readTree(const nlohmann::json& value, DocumentBuilder& builder);
void readTree(const nlohmann::ordered_json& value, DocumentBuilder& builder);

}  // namespace qiro
