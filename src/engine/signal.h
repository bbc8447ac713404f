#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/handle.h"

namespace kop::engine {

// A list of listeners. A listener registered with an owner object is skipped and dropped once that object is
// gone, so listeners capturing a component never run after it died. Listeners added while firing run from
// the next fire on.
template <class... Args>
class Signal {
 public:
  using Id = std::uint64_t;

  Id add(std::function<void(Args...)> fn, ObjectHandle owner = {}) {
    entries_.push_back({++nextId_, owner, !owner.isNull(), std::move(fn)});
    return nextId_;
  }
  void remove(Id id) {
    for (auto& e : entries_)
      if (e.id == id) e.fn = nullptr;
  }
  void removeOwner(ObjectHandle owner) {
    for (auto& e : entries_)
      if (e.owned && e.owner == owner) e.fn = nullptr;
  }
  void clear() {
    for (auto& e : entries_) e.fn = nullptr;
  }
  std::size_t size() const {
    std::size_t n = 0;
    for (auto& e : entries_) n += e.fn && (!e.owned || e.owner.alive()) ? 1 : 0;
    return n;
  }
  bool empty() const { return size() == 0; }

  void operator()(Args... args) {
    ++depth_;
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
      if (!entries_[i].fn) continue;
      if (entries_[i].owned && !entries_[i].owner.alive()) {
        entries_[i].fn = nullptr;
        continue;
      }
      auto fn = entries_[i].fn;  // a copy: the listener may remove itself
      fn(args...);
    }
    if (--depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return !e.fn; });
  }

 private:
  struct Entry {
    Id id;
    ObjectHandle owner;
    bool owned;
    std::function<void(Args...)> fn;
  };
  std::vector<Entry> entries_;
  Id nextId_ = 0;
  int depth_ = 0;  // nested fires: entries are only compacted by the outermost one
};

}  // namespace kop::engine
