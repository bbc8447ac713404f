/*
 * Keeps a table of callable operations by name and runs them with string arguments. An entry may
 * be tied to an owner object: once that object is gone, lookups treat the entry as absent, and
 * invoke erases it on meeting it. An operation that throws a std::exception is reported as a
 * failed Status, like one that returns a failure itself.
 */
#include "engine/operations.h"

namespace kop::engine {

void Operations::addByName(std::string name, OpFn fn, ObjectHandle owner) {
  entries_[std::move(name)] = Entry{std::move(fn), owner};
}

void Operations::addSimpleByName(std::string name, std::function<void()> fn, ObjectHandle owner) {
  addByName(
      std::move(name),
      [fn = std::move(fn)](const OpArgs& args) -> Status {
        if (!args.empty()) return Status::failure("expects no arguments, got " + std::to_string(args.size()));
        fn();
        return Status::success();
      },
      owner);
}

void Operations::remove(std::string_view name) {
  if (auto it = entries_.find(name); it != entries_.end()) entries_.erase(it);
}

void Operations::removeOwner(ObjectHandle owner) {
  // Entries without an owner are left alone, even when the handle passed in is null.
  std::erase_if(entries_, [&](const auto& e) { return !e.second.owner.isNull() && e.second.owner == owner; });
}

bool Operations::has(std::string_view name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && (it->second.owner.isNull() || it->second.owner.alive());
}

std::vector<std::string> Operations::names() const {
  std::vector<std::string> out;
  for (auto& [name, e] : entries_)
    if (e.owner.isNull() || e.owner.alive()) out.push_back(name);
  return out;
}

Status Operations::invoke(std::string_view name, const OpArgs& args) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return Status::failure("unknown operation '" + std::string(name) + "'");
  if (!it->second.owner.isNull() && !it->second.owner.alive()) {
    entries_.erase(it);
    return Status::failure("unknown operation '" + std::string(name) + "' (its owner is gone)");
  }
  const OpFn fn = it->second.fn;  // a copy: the operation may replace or remove itself
  Status s;
  try {
    s = fn(args);
  } catch (const std::exception& e) {
    s = Status::failure(e.what());
  }
  // Puts the name in front: "bad argument 2" from A.B becomes "A.B: bad argument 2".
  if (!s.ok) s.message = std::string(name) + ": " + s.message;
  return s;
}

}  // namespace kop::engine
