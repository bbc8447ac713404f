/*
 * Keeps preferences in a map inside the object, so code that takes an IPreferences can run without
 * storage and a test can seed or read the entries through the public fields. One map serves all
 * three value types, so a key holds one value of one type at a time and a later set replaces it
 * whatever its type. Setters take effect at once; save() only adds to a counter.
 */
#pragma once
// In-memory preferences for tests; counts saves.
#include <map>
#include <string>
#include <variant>

#include "ui/preference_access.h"

namespace kop::ui::test {

class MemoryPreferences final : public IPreferences {
 public:
  bool hasKey(std::string_view key) const override { return values.count(std::string(key)) > 0; }
  std::string getString(std::string_view key, std::string_view fallback = {}) const override {
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::string(fallback);
    const auto* s = std::get_if<std::string>(&it->second);
    return s ? *s : std::string(fallback);
  }
  int getInt(std::string_view key, int fallback = 0) const override {
    auto it = values.find(std::string(key));
    // A value of another type reads like an absent key: after setFloat("v", 2.0f), getInt("v", 7)
    // gives 7.
    const int* v = it == values.end() ? nullptr : std::get_if<int>(&it->second);
    return v ? *v : fallback;
  }
  float getFloat(std::string_view key, float fallback = 0.0f) const override {
    auto it = values.find(std::string(key));
    const float* v = it == values.end() ? nullptr : std::get_if<float>(&it->second);
    return v ? *v : fallback;
  }
  void setString(std::string_view key, std::string_view value) override {
    values[std::string(key)] = std::string(value);
  }
  void setInt(std::string_view key, int value) override { values[std::string(key)] = value; }
  void setFloat(std::string_view key, float value) override { values[std::string(key)] = value; }
  void deleteKey(std::string_view key) override { values.erase(std::string(key)); }
  void save() override { ++saves; }

  std::map<std::string, std::variant<std::string, int, float>> values;
  int saves = 0;
};

}  // namespace kop::ui::test
