/*
 * Forwards each call on the UI's preference interface to the engine's store, so both sides work on
 * the same values and nothing is cached here.
 */
#pragma once
// Lets the UI classes (audio, settings, localisation) use the engine's preference store.
#include <spdlog/spdlog.h>

#include "engine/preferences.h"
#include "ui/preference_access.h"

namespace kop::client {

class PreferencesAdapter final : public ui::IPreferences {
 public:
  // Both references are kept but not owned: the store and the logger must outlive the adapter.
  PreferencesAdapter(engine::Preferences& prefs, spdlog::logger& log) : prefs_(prefs), log_(log) {}
  bool hasKey(std::string_view key) const override { return prefs_.hasKey(key); }
  std::string getString(std::string_view key, std::string_view fallback) const override {
    return prefs_.getString(key, fallback);
  }
  int getInt(std::string_view key, int fallback) const override { return prefs_.getInt(key, fallback); }
  float getFloat(std::string_view key, float fallback) const override { return prefs_.getFloat(key, fallback); }
  void setString(std::string_view key, std::string_view value) override { prefs_.setString(key, value); }
  void setInt(std::string_view key, int value) override { prefs_.setInt(key, value); }
  void setFloat(std::string_view key, float value) override { prefs_.setFloat(key, value); }
  void deleteKey(std::string_view key) override { prefs_.deleteKey(key); }
  // The interface returns nothing here, so a failed save reaches the log only and the caller
  // cannot tell.
  void save() override {
    if (auto st = prefs_.save(); !st) log_.error("preferences not saved: {}", st.message);
  }

 private:
  engine::Preferences& prefs_;
  spdlog::logger& log_;
};

}  // namespace kop::client
