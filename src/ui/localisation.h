#pragma once
// Texts the client shows, looked up by upper-case text key in the table of the player's
// language. Tables are content/text/<code>.json; the language code comes from the "_language"
// preference and is handed in by the caller. One instance per client context.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text_keys.h"

namespace kop::ui {

using LogFn = std::function<void(std::string_view)>;

struct TextTableLoadResult;

// One language's key-to-text map.
class TextTable {
 public:
  using LoadResult = TextTableLoadResult;
  // A flat JSON object whose values are all strings; anything else is refused whole.
  static LoadResult loadFile(const std::filesystem::path& file);
  static LoadResult parse(std::string_view json, const std::string& label);

  const std::string* find(std::string_view key) const;
  std::size_t size() const { return texts_.size(); }
  std::vector<std::string> keys() const;

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};

struct [[nodiscard]] TextTableLoadResult {
  std::optional<TextTable> table;
  std::string error;  // file and reason when `table` is empty
};

struct LocalisationDef {
  std::filesystem::path textDir;  // usually <content>/text
  std::string defaultLang = "en";
  // Fonts for Japanese: one for plain labels, one for rich-text labels.
  std::string specialFont = "fonts/NotoSansJP-Regular";
  std::string specialFontAsset = "fonts/NotoSansJP-Regular";
  LogFn log;  // where misses and load failures go; spdlog when empty
};

class Localisation {
 public:
  explicit Localisation(LocalisationDef def);

  // Loads the table of `code` (empty means the default language). A language without a
  // readable table falls back to the default one; returns false then.
  bool setLanguage(std::string_view code);
  // The language whose table is in use ("" before any table loaded).
  const std::string& language() const { return language_; }
  const std::string& defaultLang() const { return def_.defaultLang; }
  const std::string& specialFont() const { return def_.specialFont; }
  const std::string& specialFontAsset() const { return def_.specialFontAsset; }

  // The text of `key`; a key missing from the table yields "" and is logged (once per key).
  // The reference stays valid until the next setLanguage.
  const std::string& text(TextKey key) const { return labelText(key.text()); }
  // The same for a key that comes as data (a layout label's own key).
  const std::string& labelText(std::string_view key) const;
  bool has(TextKey key) const { return has(key.text()); }
  bool has(std::string_view key) const { return table_ && table_->find(key); }

 private:
  void log(std::string_view line) const;

  LocalisationDef def_;
  std::string language_;
  std::optional<TextTable> table_;
  mutable std::set<std::string, std::less<>> reportedMisses_;
};

}  // namespace kop::ui
