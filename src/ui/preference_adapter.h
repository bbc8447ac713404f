#pragma once
// Wraps any store with the usual get/set/has/delete/save member functions (the engine's
// preference store, for one) as an IPreferences, without this folder depending on that store.
//
//   ui::PreferenceAdapter<engine::Preferences> prefs(world.prefs());
#include "ui/preference_access.h"

namespace kop::ui {

template <class Store>
class PreferenceAdapter final : public IPreferences {
 public:
  explicit PreferenceAdapter(Store& store) : store_(store) {}

  bool hasKey(std::string_view key) const override { return store_.hasKey(key); }
  std::string getString(std::string_view key, std::string_view fallback = {}) const override {
    return std::string(store_.getString(key, fallback));
  }
  int getInt(std::string_view key, int fallback = 0) const override { return store_.getInt(key, fallback); }
  float getFloat(std::string_view key, float fallback = 0.0f) const override { return store_.getFloat(key, fallback); }
  void setString(std::string_view key, std::string_view value) override { store_.setString(key, value); }
  void setInt(std::string_view key, int value) override { store_.setInt(key, value); }
  void setFloat(std::string_view key, float value) override { store_.setFloat(key, value); }
  void deleteKey(std::string_view key) override { store_.deleteKey(key); }
  // The store reports its own failures; the UI has nothing to add.
  void save() override { (void)store_.save(); }

  Store& store() { return store_; }

 private:
  Store& store_;
};

}  // namespace kop::ui
