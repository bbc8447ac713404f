#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/status.h"

namespace spdlog {
class logger;
}

namespace kop::engine {

enum class PreferenceType { String, Int, Float };

// The local key-value store of one client: string, int and float values under string keys, kept as a JSON
// object in one file ({"key": "text" | 12 | 0.75}). A read with the wrong type gives the default, as does an
// absent key. Changes are written when save() is called, by the world at the end of any frame that changed
// something, and on destruction. A write goes to a temporary file that is flushed to disk and renamed over
// the store, so a crash never leaves a half-written file. A file that cannot be read as such a store is
// reported, moved aside as "<file>.corrupt" and replaced by an empty store.
// An empty path keeps the values in memory only.
class Preferences {
 public:
  explicit Preferences(std::filesystem::path file = {}, std::shared_ptr<spdlog::logger> log = nullptr);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  std::string getString(std::string_view key, std::string_view fallback = "") const;
  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0) const;
  void setString(std::string_view key, std::string_view value);
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);  // non-finite values are refused (reported)
  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);
  void deleteAll();

  // Brings stored values to the types their keys expect, so a hand-edited or older file does not go on being
  // read through fallbacks. A value of another type is converted where that keeps its meaning (an int or a
  // number in text where a float belongs; a whole float or an integer in text where an int belongs; a number
  // where text belongs), otherwise dropped so the key reads as absent. One log line names the keys changed;
  // the file is rewritten at the next save. Keys not in `expected` are left as they are. Returns the count.
  std::size_t normaliseTypes(const std::map<std::string, PreferenceType, std::less<>>& expected);

  Status save();
  // The world's end-of-frame save. After a failed write it waits for the next change before trying again,
  // so a full disk is reported once per change rather than once per frame.
  Status saveIfDirty() { return dirty_ && !retryBlocked_ ? save() : Status::success(); }
  bool dirty() const { return dirty_; }
  const std::filesystem::path& file() const { return file_; }
  // What happened at load: ok, or why the old file was set aside.
  const Status& loadStatus() const { return loadStatus_; }

 private:
  using Value = std::variant<std::string, int, float>;
  void load();
  void changed();
  Status write();
  std::filesystem::path file_;
  std::shared_ptr<spdlog::logger> log_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  bool retryBlocked_ = false;
  Status loadStatus_;
};

}  // namespace kop::engine
