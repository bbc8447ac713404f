#pragma once
// A read-only list of catalog entries with the look-ups every catalog offers: by position and by
// item code. Codes are compared exactly (case-sensitive, byte for byte) in list order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kop::economy {

// Each record type provides `catalogCode(const Record&)` (found by argument-dependent lookup)
// naming the field that identifies it.
template <class T>
class CatalogList {
 public:
  CatalogList() = default;
  explicit CatalogList(std::vector<T> entries) : entries_(std::move(entries)) {}

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<T>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Positions arrive in remote calls, so an out-of-range (or negative) one yields nullptr
  // instead of undefined behaviour.
  const T* at(std::ptrdiff_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= entries_.size()) return nullptr;
    return &entries_[static_cast<std::size_t>(position)];
  }

  // First match, for consumers that expect codes to be unique.
  std::optional<std::size_t> indexOf(std::string_view code) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (catalogCode(entries_[i]) == code) return i;
    return std::nullopt;
  }
  const T* find(std::string_view code) const {
    auto i = indexOf(code);
    return i ? &entries_[*i] : nullptr;
  }
  bool contains(std::string_view code) const { return indexOf(code).has_value(); }

  // Last match: consumers that show one picture for a code take the last entry carrying it.
  const T* findLast(std::string_view code) const {
    for (std::size_t i = entries_.size(); i-- > 0;)
      if (catalogCode(entries_[i]) == code) return &entries_[i];
    return nullptr;
  }

  // Every match in list order: consumers that act per match (bundle grants) act on each.
  std::vector<const T*> findAll(std::string_view code) const {
    std::vector<const T*> out;
    for (const T& e : entries_)
      if (catalogCode(e) == code) out.push_back(&e);
    return out;
  }

 private:
  std::vector<T> entries_;
};

// Reward and preview cards upper-case the code they are given before looking it up; every other
// look-up uses the code unchanged. ASCII only: codes are ASCII.
inline std::string upperCode(std::string_view code) {
  std::string out(code);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace kop::economy
