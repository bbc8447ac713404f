/*
 * Holds typed values in a sorted map that is filled from a JSON file when the object is
 * constructed and written back as a whole. Reads only consult the map. Changes go through
 * changed(), which marks the map dirty and lifts any block left by a failed write. save() runs
 * write() and sets that block from the outcome, and saveIfDirty() looks at both flags. Repairs
 * made while loading or normalising set the dirty flag directly, so they reach the disk with the
 * next save.
 */
#include "engine/preferences.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

namespace kop::engine {
namespace fs = std::filesystem;

namespace {
// Writes all of `data` to `path` and flushes it to the disk.
bool writeSynced(const fs::path& path, const std::string& data, std::string& error) {
  // O_TRUNC discards whatever an interrupted earlier save left under this name, and mode 0600
  // creates the file readable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < data.size()) {
    // write() may accept only part of the data, so each round continues at the first unwritten
    // byte. A call interrupted by a signal is simply repeated.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  return ::close(fd) == 0;
}

// Flushes the directory entry, because syncing a file does not make a rename of it durable. This
// is best effort: by now the new contents are in place, so a failure is ignored. A file name
// without a directory part gives an empty path, which stands for the current directory.
void syncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

Preferences::Preferences(fs::path file, std::shared_ptr<spdlog::logger> log)
    : file_(std::move(file)), log_(log ? std::move(log) : spdlog::default_logger()) {
  load();
}

Preferences::~Preferences() {
  if (Status s = saveIfDirty(); !s) log_->error("preferences: {}", s.message);
}

// Fills values_ or leaves it empty; a bad file never throws out of the constructor, it ends up in
// loadStatus_. An empty path or an absent file counts as success.
void Preferences::load() {
  loadStatus_ = Status::success();
  if (file_.empty()) return;
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;  // first run

  std::string why;
  nlohmann::json j;
  {
    // The inner block closes the stream before the file is renamed below.
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
      why = "cannot be read";
    } else {
      std::stringstream ss;
      ss << in.rdbuf();
      // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
      j = nlohmann::json::parse(ss.str(), nullptr, false);
      if (j.is_discarded())
        why = "is not valid JSON";
      else if (!j.is_object())
        why = "does not hold a JSON object";
    }
  }
  if (!why.empty()) {
    fs::path aside = file_;
    aside += ".corrupt";
    fs::rename(file_, aside, ec);
    // The message mentions the kept copy only if the rename worked. dirty_ stays false here, so
    // the empty store is not written until something changes.
    loadStatus_ =
        Status::failure("preferences file " + file_.string() + " " + why + (ec ? "" : "; kept as " + aside.string()));
    log_->error("{}; starting with empty preferences", loadStatus_.message);
    return;
  }
  for (auto& [key, v] : j.items()) {
    if (v.is_string()) {
      values_[key] = v.get<std::string>();
    } else if (v.is_number_integer()) {
      // Read as long long so the range can be checked before narrowing: 3000000000 is dropped here
      // instead of wrapping to a negative int.
      const auto n = v.get<long long>();
      if (n < INT_MIN || n > INT_MAX) {
        log_->warn("preferences: '{}' is out of range, dropped", key);
        dirty_ = true;
        continue;
      }
      values_[key] = static_cast<int>(n);
    } else if (v.is_number_float() && std::isfinite(v.get<float>())) {
      values_[key] = v.get<float>();
    } else {
      // Booleans, null, arrays and nested objects end up here too.
      log_->warn("preferences: '{}' has a value of an unknown type, dropped", key);
      dirty_ = true;  // so the file loses it at the next save
    }
  }
}

namespace {

// Accepts text only if all of it is one decimal integer: "42" gives 42, while "42px" stops early
// and is refused. strtoll skips leading blanks, hence the test of the first character, and reports
// overflow only through errno, which must be cleared first.
std::optional<long long> wholeNumber(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || errno != 0 || end != text.c_str() + text.size() || std::isspace((unsigned char)text[0]))
    return std::nullopt;
  return n;
}

// Same rules as wholeNumber(). The finite test is needed because strtof accepts "inf" and "nan"
// without setting errno.
std::optional<float> realNumber(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const float f = std::strtof(text.c_str(), &end);
  if (text.empty() || errno != 0 || end != text.c_str() + text.size() || !std::isfinite(f) ||
      std::isspace((unsigned char)text[0]))
    return std::nullopt;
  return f;
}

std::optional<int> asInt(long long n) {
  if (n < INT_MIN || n > INT_MAX) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace

// Walks the map once and changes entries in place. Conversions fill `fixed`; if it is still empty
// after the switch, the entry is erased. For example, with Int expected, 3.0 and "3" become 3,
// while 3.5 and "abc" are dropped.
std::size_t Preferences::normaliseTypes(const std::map<std::string, PreferenceType, std::less<>>& expected) {
  // A value's variant index is its PreferenceType.
  static_assert(std::is_same_v<std::variant_alternative_t<std::size_t(PreferenceType::String), Value>, std::string> &&
                std::is_same_v<std::variant_alternative_t<std::size_t(PreferenceType::Int), Value>, int> &&
                std::is_same_v<std::variant_alternative_t<std::size_t(PreferenceType::Float), Value>, float>);
  std::vector<std::string> changes;
  for (auto it = values_.begin(); it != values_.end();) {
    auto want = expected.find(it->first);
    if (want == expected.end() || it->second.index() == static_cast<std::size_t>(want->second)) {
      ++it;
      continue;
    }
    std::optional<Value> fixed;
    const Value& v = it->second;
    switch (want->second) {
      case PreferenceType::String:
        if (auto* i = std::get_if<int>(&v)) fixed = std::to_string(*i);
        if (auto* f = std::get_if<float>(&v)) fixed = fmt::format("{}", *f);
        break;
      case PreferenceType::Int:
        if (auto* f = std::get_if<float>(&v); f && std::trunc(*f) == *f) {
          if (auto i = asInt(static_cast<long long>(*f))) fixed = *i;
        }
        if (auto* t = std::get_if<std::string>(&v)) {
          if (auto n = wholeNumber(*t); n && asInt(*n)) fixed = *asInt(*n);
        }
        break;
      case PreferenceType::Float:
        if (auto* i = std::get_if<int>(&v)) fixed = static_cast<float>(*i);
        if (auto* t = std::get_if<std::string>(&v)) {
          if (auto f = realNumber(*t)) fixed = *f;
        }
        break;
    }
    changes.push_back(it->first + (fixed ? " converted" : " dropped"));
    if (fixed) {
      it->second = *fixed;
      ++it;
    } else {
      // erase() returns the next entry; the old iterator is no longer valid.
      it = values_.erase(it);
    }
  }
  if (changes.empty()) return 0;
  std::string list;
  for (const auto& c : changes) list += (list.empty() ? "" : ", ") + c;
  log_->warn("preferences: {} value(s) of the wrong type normalised: {}", changes.size(), list);
  dirty_ = true;
  return changes.size();
}

// Gives a copy, so the result stays valid when the key is later changed or deleted. The map's
// transparent comparison lets the getters search by string_view without building a string.
std::string Preferences::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it != values_.end())
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::string(fallback);
}

int Preferences::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it != values_.end())
    if (auto* v = std::get_if<int>(&it->second)) return *v;
  return fallback;
}

float Preferences::getFloat(std::string_view key, float fallback) const {
  auto it = values_.find(key);
  if (it != values_.end())
    if (auto* v = std::get_if<float>(&it->second)) return *v;
  return fallback;
}

void Preferences::setString(std::string_view key, std::string_view value) {
  values_[std::string(key)] = std::string(value);
  changed();
}

void Preferences::setInt(std::string_view key, int value) {
  values_[std::string(key)] = value;
  changed();
}

void Preferences::setFloat(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    log_->error("preferences: refusing a non-finite value for '{}'", key);
    return;
  }
  values_[std::string(key)] = value;
  changed();
}

bool Preferences::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// Deleting an absent key does not mark the store dirty, so it causes no write.
void Preferences::deleteKey(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) {
    values_.erase(it);
    changed();
  }
}

void Preferences::deleteAll() {
  if (!values_.empty()) changed();
  values_.clear();
}

void Preferences::changed() {
  dirty_ = true;
  retryBlocked_ = false;
}

// Always tries to write, even while retries are blocked. After a failure dirty_ stays set, and the
// next change makes saveIfDirty() try again.
Status Preferences::save() {
  Status s = write();
  retryBlocked_ = !s;
  return s;
}

Status Preferences::write() {
  if (file_.empty()) {
    // A store in memory has nothing to write, so it is clean at once.
    dirty_ = false;
    return Status::success();
  }
  nlohmann::json j = nlohmann::json::object();
  // Each value keeps its type in the JSON. A whole float is written with a decimal point, 2 as
  // 2.0, so load() reads it back as a float and not as an int.
  for (auto& entry : values_) std::visit([&](auto& x) { j[entry.first] = x; }, entry.second);
  const std::string data = j.dump(2);

  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  // The temporary file sits beside the target, since a rename replaces a file atomically only
  // within one filesystem.
  fs::path tmp = file_;
  tmp += ".tmp";
  std::string error;
  if (!writeSynced(tmp, data, error)) {
    fs::remove(tmp, ec);
    return Status::failure("cannot write " + tmp.string() + ": " + error);
  }
  fs::rename(tmp, file_, ec);
  if (ec) {
    // Taken before the cleanup, which reuses ec and would overwrite the reason.
    const std::string why = ec.message();
    fs::remove(tmp, ec);
    return Status::failure("cannot replace " + file_.string() + ": " + why);
  }
  syncDirectory(file_.parent_path());
  dirty_ = false;
  return Status::success();
}

}  // namespace kop::engine
