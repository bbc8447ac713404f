/*
 * Turns one JSON file per language into an in-memory table and answers key lookups from it.
 * Reading and parsing hand failures back as values, a table or a reason, and the language switch
 * decides what to log and whether to try the default. Lookups never fail hard: before a table is
 * installed, every key counts as a miss.
 */
#include "ui/localisation.h"

#include <fstream>
#include <sstream>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

namespace kop::ui {

TextTable::LoadResult TextTable::loadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {std::nullopt, file.string() + ": cannot open"};
  std::stringstream buffer;
  buffer << in.rdbuf();
  return parse(buffer.str(), file.string());
}

TextTable::LoadResult TextTable::parse(std::string_view json, const std::string& label) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number too large for any type
    return {std::nullopt, label + ": invalid JSON: " + e.what()};
  }
  if (!doc.is_object()) return {std::nullopt, label + ": expected an object of key to text"};
  TextTable table;
  // The table is built locally, so one bad value, such as {"A": "x", "B": 3}, yields an error
  // naming B and no partial table.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it.value().is_string())
      return {std::nullopt, label + ": key \"" + it.key() + "\" must map to a string, got " + it.value().type_name()};
    table.texts_.emplace(it.key(), it.value().get<std::string>());
  }
  return {std::move(table), {}};
}

const std::string* TextTable::find(std::string_view key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? nullptr : &it->second;
}

std::vector<std::string> TextTable::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : texts_) out.push_back(k);
  return out;
}

Localisation::Localisation(LocalisationDef def) : def_(std::move(def)) {}

void Localisation::log(std::string_view line) const {
  if (def_.log)
    def_.log(line);
  else
    spdlog::warn("{}", line);
}

// With "fr" unreadable and default "en" readable, en.json is installed, the language becomes "en"
// and the result is false. If neither loads, the language and recorded misses also stay as they
// were.
bool Localisation::setLanguage(std::string_view code) {
  std::string wanted = code.empty() ? def_.defaultLang : std::string(code);
  auto loaded = TextTable::loadFile(def_.textDir / (wanted + ".json"));
  bool gotWanted = loaded.table.has_value();
  if (!gotWanted) {
    log("text table for \"" + wanted + "\" not loaded (" + loaded.error + "), using \"" + def_.defaultLang + "\"");
    if (wanted != def_.defaultLang) {
      loaded = TextTable::loadFile(def_.textDir / (def_.defaultLang + ".json"));
      if (!loaded.table) log("default text table not loaded: " + loaded.error);
    }
  }
  // Keep the previous table rather than go blank when even the default cannot be read.
  if (loaded.table) {
    table_ = std::move(loaded.table);
    language_ = gotWanted ? wanted : def_.defaultLang;
    // A key absent from the old table may exist in the new one, so misses are recorded afresh.
    reportedMisses_.clear();
  }
  return gotWanted;
}

const std::string& Localisation::labelText(std::string_view key) const {
  static const std::string kEmpty;  // immutable; shared safely by every instance
  if (table_)
    if (const std::string* t = table_->find(key)) return *t;
  // Insertion succeeds just on the first miss of a key, which keeps a label queried repeatedly
  // from flooding the log.
  if (reportedMisses_.emplace(key).second)
    log("missing text key \"" + std::string(key) + "\" in language \"" + language_ + "\"");
  return kEmpty;
}

}  // namespace kop::ui
