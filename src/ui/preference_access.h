#pragma once
// The part of the local preference store that the UI classes need. The engine's store implements
// it (or is adapted to it); tests use an in-memory one. Keys are always those of preference_keys.h.
#include <string>
#include <string_view>

namespace kop::ui {

class IPreferences {
 public:
  virtual ~IPreferences() = default;

  virtual bool hasKey(std::string_view key) const = 0;
  // An absent key reads as the given fallback.
  virtual std::string getString(std::string_view key, std::string_view fallback = {}) const = 0;
  virtual int getInt(std::string_view key, int fallback = 0) const = 0;
  virtual float getFloat(std::string_view key, float fallback = 0.0f) const = 0;
  virtual void setString(std::string_view key, std::string_view value) = 0;
  virtual void setInt(std::string_view key, int value) = 0;
  virtual void setFloat(std::string_view key, float value) = 0;
  virtual void deleteKey(std::string_view key) = 0;
  // Writes pending changes to storage so they survive a restart.
  virtual void save() = 0;
};

}  // namespace kop::ui
