#pragma once
// The eleven changes a user can make to an unlocked vault, and the pure function that
// applies one of them to a document.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vault/document.h"

namespace qiro {

namespace action_messages {
inline constexpr const char* kNoAccount = "Account no longer exists";
inline constexpr const char* kBadOrder = "Invalid account order";
inline constexpr const char* kSameSecret = "This secret already exists, including in Trash";
inline constexpr const char* kNotInTrash = "Move this account to Trash first";
inline constexpr const char* kCannotAdvance = "Cannot advance this code";
}  // namespace action_messages

enum class VaultActionType {
  Replace,   // data: a whole document (restore of a backup)
  Prefs,     // prefs: some preference fields
  Reorder,   // ids: entry ids in their new order
  Put,       // entry: a complete entry, added or replacing the one with its id
  Import,    // entries: complete entries, appended unless their setup already exists
  Purge,     // id: remove an entry that is in the Trash
  Favorite,  // id: toggle the bookmark
  Use,       // id, at: a code was copied at `at` (ms since 1970 UTC)
  Delete,    // id: move to the Trash
  Restore,   // id: take out of the Trash
  Advance,   // id: next counter of an hotp entry
};

// The JSON name of a type ("replace", "prefs", … "advance") and back.
[[nodiscard]] std::string_view toString(VaultActionType type);
[[nodiscard]] std::optional<VaultActionType> vaultActionTypeFromString(std::string_view name);

// Some preference fields: each one given overwrites the same field of the preferences.
struct PrefsChange {
  std::optional<Theme> theme = std::nullopt;
  std::optional<bool> hide = std::nullopt;
  std::optional<bool> compact = std::nullopt;
  std::optional<bool> showNext = std::nullopt;
  std::optional<SortOrder> sort = std::nullopt;
  std::optional<int> autoLock = std::nullopt;

  bool operator==(const PrefsChange&) const = default;
};

// One requested change. Only the members of its type are used.
struct VaultAction {
  VaultActionType type = VaultActionType::Prefs;
  VaultDocument data;            // Replace
  bool dataValidated = false;    // Replace: data was read by parseVault
  PrefsChange prefs;             // Prefs
  std::vector<std::string> ids;  // Reorder
  Entry entry;                   // Put
  std::vector<Entry> entries;    // Import
  std::string id;                // Purge, Favorite, Use, Delete, Restore, Advance
  double at = 0;                 // Use

  VaultAction() = default;
  VaultAction(const VaultAction&) = default;
  VaultAction(VaultAction&&) noexcept = default;
  VaultAction& operator=(const VaultAction&) = default;
  VaultAction& operator=(VaultAction&&) noexcept = default;
  // Every copy wipes the secrets it carries when it goes.
  ~VaultAction();

  static VaultAction replace(VaultDocument document);
  static VaultAction replace(VaultDocument document, AlreadyValidated);
  static VaultAction setPrefs(PrefsChange change);
  static VaultAction reorder(std::vector<std::string> ids);
  static VaultAction put(Entry entry);
  static VaultAction importEntries(std::vector<Entry> entries);
  static VaultAction purge(std::string id);
  static VaultAction favorite(std::string id);
  static VaultAction use(std::string id, double at);
  static VaultAction trash(std::string id);  // type Delete
  static VaultAction restore(std::string id);
  static VaultAction advance(std::string id);
};

// An action as the page sends it: {"type": "...", plus the members of that type}, read
// into its typed form here, once. The three types that carry accounts or a document
// (replace, put, import) have commands of their own and are refused. Throws UserError for
// an unknown type or missing / malformed members; ValidationError for preference fields
// that are unknown or out of bounds, in the words the document reader uses.
[[nodiscard]] VaultAction parseVaultAction(const nlohmann::json& value);

// Applies the action to a deep copy of `current` and returns the result, validated: what
// the action changed is checked against the field rules (the rest of `current` is valid
// already), a replacement document as a whole. Never changes `current`. Throws UserError
// with one of action_messages or the ValidationError of the result.
[[nodiscard]] VaultDocument applyAction(const VaultDocument& current, VaultAction action);

}  // namespace qiro
