#pragma once
// Strict reading of one JSON object into a record: every field must be present with the right
// type, and fields nobody asked for are reported (they are usually typos). Errors name the file,
// the entry and the field. Internal to the catalog loaders.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kop::economy::detail {

using Json = nlohmann::json;

class LoadErrors {
 public:
  void add(std::string message) { list_.push_back(std::move(message)); }
  bool empty() const { return list_.empty(); }
  std::size_t count() const { return list_.size(); }
  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
};

// Reads and parses a whole file; reports an unreadable file or invalid JSON.
std::optional<Json> readJsonFile(const std::filesystem::path& path, const std::string& label, LoadErrors& errors);

class FieldReader {
 public:
  // `where` names the object for messages, e.g. "pets.json: animatorLists[2]".
  FieldReader(LoadErrors& errors, std::string where, const Json& object);

  bool isObject() const { return object_ != nullptr; }
  const std::string& where() const { return where_; }
  // Adds the entry's code to later messages: `animatorLists[2] ("PET03")`.
  void nameEntry(std::string_view code);

  void text(std::string_view field, std::string& out);
  void textOrNull(std::string_view field, std::string& out);  // null reads as empty
  void flag(std::string_view field, bool& out);
  void int32(std::string_view field, std::int32_t& out);
  void nonNegative(std::string_view field, std::int32_t& out);
  void real(std::string_view field, float& out);
  void textList(std::string_view field, std::vector<std::string>& out);
  // The array under `field`, or null after reporting why not.
  const Json* array(std::string_view field);

  void error(std::string_view field, std::string_view what);
  // Reports every field that no reader above asked for.
  void finish();

 private:
  const Json* take(std::string_view field);

  LoadErrors& errors_;
  std::string where_;
  const Json* object_ = nullptr;
  std::set<std::string, std::less<>> seen_;
};

std::string jsonTypeName(const Json& value);

}  // namespace kop::economy::detail
